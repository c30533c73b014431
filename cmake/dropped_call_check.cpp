// Built and run at configure time with the build's compiler and flags; exits
// with 0 when the call of sym4 is kept. GCC 12 at -O1 and -O2 rebuilds one of
// the two in-bounds loads below on a literal zero base; its late pure-const
// and modref analyses then take sym4 for pure and drop the call.
namespace {

struct Strided {
    double* p;
    long s1, s2;
};

// Symmetric part of a 4x4 column-major matrix into a strided output.
__attribute__((noinline)) void sym4(const double* a, Strided s) {
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i)
            s.p[(i - 1) * s.s1 + (j - 1) * s.s2] =
                0.5 * (a[(i - 1) + 4 * (j - 1)] + a[(j - 1) + 4 * (i - 1)]);
}

}  // namespace

int main() {
    double a[16], out[64] = {};
    for (int k = 0; k < 16; ++k) a[k] = k;
    sym4(a, Strided{out, 2, 8});
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            if (out[2 * i + 8 * j] != 0.5 * (a[i + 4 * j] + a[j + 4 * i])) return 1;
    return 0;
}
