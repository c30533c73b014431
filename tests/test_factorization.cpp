// Skyline factorization with the four fixed dofs, and the solution with its
// factors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "fem.hpp"
#include "skyline_test.hpp"
#include "text.hpp"

// Allocation failures on demand: the next on-demand array of exactly
// fail_bytes bytes is refused.
namespace {
// Zero means that no refusal is armed. A test sets the exact byte count of one allocation, and the
// operator below puts the value back to zero when it strikes, so a zero afterwards also proves
// that the refusal took place.
std::size_t fail_bytes = 0;
}
// Replaces the non-throwing array form for the whole test program. Arrays requested with plain
// new[] do not pass through here, so the containers of the tests keep working while a refusal is
// armed.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (fail_bytes != 0 && n == fail_bytes) {
        // Disarmed before returning, so one setting refuses one allocation and the next request of
        // the same size is served.
        fail_bytes = 0;
        return nullptr;
    }
    // Memory comes from the ordinary array form, so the usual delete[] matches it. Its exception
    // must be turned into a null pointer here, because one leaving a noexcept function would end
    // the program.
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using xstest::Skyline;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// What one call reports besides the factors: the message without its padding and the four fixed
// dofs, numbered from 1.
struct Outcome {
    std::string msg;
    std::array<int, 4> fixed;
};

// Factors k in place, so callers that still need the assembled matrix pass a copy. The fixed dofs
// start at -7, which is no valid dof: an entry still -7 afterwards was not written, and the
// failure tests use this to see how far the call got.
Outcome factor(Skyline& k, const std::string& before = "") {
    Outcome o{"", {-7, -7, -7, -7}};
    char buf[300];
    xs::Text m(buf);
    // The buffer starts uninitialised, so it needs its text before the call. Passing a non-empty
    // text shows whether success leaves the message as it was.
    m.assign(before);
    finiteelement::factorization(k.n, k.skyline(), k.diagonal(), k.values(),
                                 xs::Vec<int>(o.fixed.data(), 4), m);
    o.msg = std::string(m.trimmed());
    return o;
}

// Summed from the first dof to the last, because the result is compared exactly with the pivots of
// fixed dofs and another order could round differently. The detour of n through float changes
// nothing at these sizes, since float holds whole numbers up to 2^24 exactly.
double mean_diagonal(const Skyline& k) {
    double s = 0.0;
    for (int j = 1; j <= k.n; ++j) s += k.get(j, j);
    return s / static_cast<double>(static_cast<float>(k.n));
}

// K with the rows and columns of the fixed dofs cleared and the mean on
// their diagonal, dense.
std::vector<double> reduced(const Skyline& k, const std::array<int, 4>& fixed) {
    // The dense copy is stored by columns, entry (i,j) counted from 0 being a[i + n*j]. The fixed
    // dofs must be real ones: a leftover -7 would index outside the array.
    std::vector<double> a = xstest::dense(k);
    const std::size_t n = static_cast<std::size_t>(k.n);
    const double mean = mean_diagonal(k);
    for (int f : fixed)
        for (std::size_t i = 0; i < n; ++i) {
            // The first assignment clears column f, the second row f, the diagonal included.
            a[i + n * static_cast<std::size_t>(f - 1)] = 0.0;
            a[static_cast<std::size_t>(f - 1) + n * i] = 0.0;
        }
    // Diagonal entries lie n + 1 apart: for n = 6 and f = 3 the index is 2 * 7 = 14, which is row
    // 3 of column 3.
    for (int f : fixed) a[static_cast<std::size_t>(f - 1) * (n + 1)] = mean;
    return a;
}

double max_abs(const std::vector<double>& a) {
    double m = 0.0;
    for (double v : a) m = std::max(m, std::fabs(v));
    return m;
}

// Checks U^T D U = K' and that a fixed dof keeps no coupling.
void expect_factors_of(const Skyline& k, const Skyline& f, const std::array<int, 4>& fixed,
                       double rel) {
    const std::vector<double> want = reduced(k, fixed);
    // The factors are multiplied out again, so this check does not depend on how the columns were
    // grouped while factoring.
    const std::vector<double> got = xstest::product_of_factors(f);
    const double scale = max_abs(want);
    double worst = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - want[i]));
    // The bound is relative to the largest entry of the reduced matrix, not to each entry, because
    // entries that cancel to nearly zero keep rounding errors of the size of the large terms.
    EXPECT_LE(worst, rel * scale);
    for (int c : fixed) {
        // Zeros are required exactly, above the diagonal in column c and then to its right in row
        // c. A small leftover would tie the fixed dof to free ones and let a solution leak into
        // it.
        for (int i = f.sky[c - 1]; i < c; ++i)
            EXPECT_EQ(f.get(i, c), 0.0) << "u(" << i << "," << c << ")";
        // Row c has entries just in those later columns whose top reaches it, hence the question
        // whether (c,j) is stored.
        for (int j = c + 1; j <= f.n; ++j)
            if (f.stored(c, j)) EXPECT_EQ(f.get(c, j), 0.0) << "u(" << c << "," << j << ")";
        // With no coupling left nothing is subtracted from the diagonal, so the pivot is the mean
        // itself and can be compared without a tolerance.
        EXPECT_EQ(f.get(c, c), mean_diagonal(k));
    }
}

// The mesh stiffness (kernel: the rigid-body modes), alone and plus a
// positive definite matrix of the same profile.
Skyline mesh_stiffness(bool plus_definite) {
    const xstest::Mesh9 mesh = xstest::q9_grid(3, 2, 11);
    Skyline k = xstest::assemble_singular(mesh, 5);
    if (plus_definite) {
        // A fixed seed gives the same matrix in each run.
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-0.05, 0.05);
        for (int j = 1; j <= k.n; ++j) {
            for (int i = k.sky[j - 1]; i < j; ++i) k.at(i, j) += u(rng);
            // The diagonal gains 0.05 for each stored entry of the column plus 0.1, more than the
            // noise above it can add up to. A column with four entries above its diagonal gains
            // 0.05 * 5 + 0.1 = 0.35 against at most 4 * 0.05 = 0.2.
            k.at(j, j) += 0.05 * (j - k.sky[j - 1] + 1) + 0.1;
        }
    }
    return k;
}

// A matrix with the profile of a mesh and exactly known factors: small
// integers in U and the given pivots, so that the factorization is exact.
Skyline exact_matrix(int nnode, const std::vector<double>& d, unsigned seed,
                     bool short_n3 = false) {
    // Three dofs per node, so n = 3 * nnode and the dofs n-5, n-4 and n-3 belong to the last node
    // but one. Profile and factors come from the same seed, each through a generator of its own.
    std::vector<int> sky = xstest::random_node_profile(nnode, 3, seed);
    // The index 3 * nnode - 4 counts from 0 and so means column n-3. For ten nodes column 27 then
    // holds rows 26 and 27, the shortest column that is still coupled with n-4.
    if (short_n3)
        sky[static_cast<std::size_t>(3 * nnode - 4)] =
            3 * nnode - 4;  // column n-3 starts at row n-4
    std::mt19937 rng(seed);
    std::vector<double> u(static_cast<std::size_t>(3 * nnode) *
                          static_cast<std::size_t>(3 * nnode));
    // Entries of -1, 0 and 1 with whole pivots keep products, sums and the divisions by the pivots
    // exact in double, so the tests can expect exact zeros and identical bits.
    for (double& v : u) v = static_cast<double>(std::uniform_int_distribution<int>(-1, 1)(rng));
    const int n = 3 * nnode;
    // A random zero here would uncouple the two candidates, and fixing one would not affect the
    // other. The condition keeps a single node out, where n = 3 would give the negative index -5.
    if (n >= 6) u[static_cast<std::size_t>(n - 5 + n * (n - 4))] = 1.0;  // couples n-4 with n-3
    return xstest::from_factors(
        sky, [&](int r, int j) { return u[static_cast<std::size_t>(r - 1 + n * (j - 1))]; }, d);
}

// Whole pivots from 1 to 4, none of them zero. Tests that want a singular column overwrite single
// entries afterwards.
std::vector<double> pivots(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<double> d(static_cast<std::size_t>(n));
    for (double& v : d) v = static_cast<double>(std::uniform_int_distribution<int>(1, 4)(rng));
    return d;
}

// --- Factors -----------------------------------------------------------------

TEST(Factorization, FactorsReproduceTheMatrixWithTheFixedDofsRemoved) {
    for (bool plus_definite : {false, true}) {
        SCOPED_TRACE(plus_definite ? "singular plus definite" : "singular mesh stiffness");
        const Skyline k = mesh_stiffness(plus_definite);
        Skyline f = k;
        const Outcome o = factor(f, "kept");
        EXPECT_EQ(o.msg, "kept");  // success leaves the message alone
        const int n = k.n;
        // Either candidate is accepted, since rounding in the mesh stiffness may decide which
        // pivot is larger. The choice itself is tested further down with exact pivots.
        EXPECT_TRUE(o.fixed[0] == n - 4 || o.fixed[0] == n - 3);
        EXPECT_EQ(o.fixed[1], n - 2);
        EXPECT_EQ(o.fixed[2], n - 1);
        EXPECT_EQ(o.fixed[3], n);
        expect_factors_of(k, f, o.fixed, 1e-12);
    }
}

// The reference algorithm, step by step with the column routines, against the
// blocked factorization; also with the blocked path's work copy refused,
// which must give the same bits.
TEST(Factorization, BlockedColumnsGiveTheColumnStepsBitForBit) {
    struct Case {
        const char* name;
        Skyline k;
    };
    std::vector<Case> cases;
    cases.push_back({"mesh", xstest::assemble_singular(xstest::q9_grid(7, 4, 2), 9)});
    // Tops that differ inside a node: the blocks' general path.
    {
        std::mt19937 rng(4);
        std::vector<int> sky(200);
        // Each column gets its own height of up to 40 rows above the diagonal, cut off at row 1,
        // so neighbouring columns of a node seldom share a top.
        for (int j = 1; j <= 200; ++j)
            sky[j - 1] = std::max(1, j - std::uniform_int_distribution<int>(0, 40)(rng));
        std::uniform_real_distribution<double> u(-0.01, 0.01);
        std::vector<double> vals(200 * 200);
        for (double& v : vals) v = u(rng);
        // Unit pivots with entries of at most 0.01 in U keep all pivots far from the singular
        // tolerance.
        std::vector<double> d(200, 1.0);
        cases.push_back({"irregular",
                         xstest::from_factors(
                             sky, [&](int r, int j) { return vals[(r - 1) + 200 * (j - 1)]; }, d)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Skyline& k = c.k;
        const int n = k.n;
        Skyline ref = k;
        const auto sky = ref.skyline();
        const auto dg = ref.diagonal();
        const double mean = mean_diagonal(k);
        // Column 1 has nothing above its diagonal and needs no step. The order matters: each step
        // uses the finished columns to its left.
        for (int j = 2; j <= n - 5; ++j) finiteelement::factorjthcol(j, n, sky, dg, ref.values());
        // The diagonal positions count from 1, so diag[n-5] is the number of values up to the end
        // of column n-4. The range is therefore column n-3, kept as assembled in case it must be
        // factored a second time.
        const std::vector<double> saved(ref.e.begin() + ref.diag[n - 5],
                                        ref.e.begin() + ref.diag[n - 4]);
        finiteelement::factorjthcol(n - 4, n, sky, dg, ref.values());
        const double d4 = ref.get(n - 4, n - 4);
        // The steps written out here cover the case of a usable pivot at n-4. Should a changed
        // test matrix break that, the test stops here instead of comparing with a wrong reference.
        ASSERT_GE(std::fabs(d4), 1e-15 * mean);
        finiteelement::factorjthcol(n - 3, n, sky, dg, ref.values());
        const double d3 = ref.get(n - 3, n - 3);
        int first;
        // The dof n-3 is fixed when its pivot is singular or the smaller of the two. With equal
        // magnitudes the strict comparison is false and n-4 is fixed.
        if (std::fabs(d3) < 1e-15 * mean || std::fabs(d4) > std::fabs(d3)) {
            first = n - 3;
            finiteelement::correctjthcol(n - 3, n, sky, dg, ref.values(), mean);
        } else {
            first = n - 4;
            // Column n-3 has already been reduced with the free dof n-4. Once n-4 is fixed that
            // result no longer holds, so the assembled values come back, the coupling is cleared,
            // and the column is factored anew.
            std::copy(saved.begin(), saved.end(), ref.e.begin() + ref.diag[n - 5]);
            finiteelement::correctjthcol(n - 4, n, sky, dg, ref.values(), mean);
            finiteelement::factorjthcol(n - 3, n, sky, dg, ref.values());
        }
        // Everything after the diagonal of column n-3 belongs to the last three columns. Their
        // dofs are fixed, so they keep nothing but the mean on the diagonal.
        std::fill(ref.e.begin() + ref.diag[n - 4], ref.e.end(), 0.0);
        for (int j = n - 2; j <= n; ++j) ref.at(j, j) = mean;

        int longest = 0;
        // The longest column among those factored in blocks sets the size of the work copy, and
        // the refusal must match that size to the byte. For a longest column of 41 entries it is
        // 62 * 41 * 8 = 20336 bytes.
        for (int j = 2; j <= n - 5; ++j) longest = std::max(longest, j - k.sky[j - 1] + 1);
        for (bool refuse_copy : {false, true}) {
            SCOPED_TRACE(refuse_copy ? "one column at a time" : "blocked");
            Skyline f = k;
            if (refuse_copy) fail_bytes = static_cast<std::size_t>(62 * longest) * sizeof(double);
            const Outcome o = factor(f);
            // In the refusing pass this shows that the work copy was requested with the expected
            // size. If that size changes in the factorization, this line fails instead of the test
            // quietly running the blocked path twice.
            EXPECT_EQ(fail_bytes, 0u);
            fail_bytes = 0;
            EXPECT_EQ(o.msg, "");
            EXPECT_EQ(o.fixed, (std::array<int, 4>{first, n - 2, n - 1, n}));
            ASSERT_EQ(f.e.size(), ref.e.size());
            // Comparing bytes is stricter than comparing values: it also tells 0.0 from -0.0.
            EXPECT_EQ(std::memcmp(f.e.data(), ref.e.data(), f.e.size() * sizeof(double)), 0);
        }
    }
}

// --- The fixed dof among n-4 and n-3 ------------------------------------------

TEST(Factorization, ChoosesTheFourthFixedDof) {
    struct Case {
        const char* what;
        double d4, d3;  // pivots of n-4 and n-3 in the factors of K
        // For n = 30 a value of 4 stands for dof 26 and a value of 3 for dof 27.
        int first;      // n minus the dof fixed first
        bool short_n3;  // row n-4 is the top of column n-3
    };
    const Case cases[] = {
        {"pivot of n-4 singular", 0.0, 5.0, 4, false},
        {"pivot of n-3 singular", 8.0, 0.0, 3, false},
        {"|d(n-4)| larger", 8.0, 4.0, 3, false},
        {"|d(n-4)| larger, negative", -8.0, 4.0, 3, false},
        {"equal magnitudes: n-3 refactored", 4.0, 4.0, 4, false},
        {"equal magnitudes of opposite sign", 4.0, -4.0, 4, false},
        {"|d(n-3)| larger", 2.0, 8.0, 4, false},
        {"pivot of n-4 singular, short column n-3", 0.0, 5.0, 4, true},
        {"equal magnitudes, short column n-3", 4.0, 4.0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int nnode = 10, n = 3 * nnode;
        std::vector<double> d = pivots(n, 21);
        // The vector counts from 0, so index n - 5 is the pivot of dof n-4 and index n - 4 that of
        // dof n-3.
        d[n - 5] = c.d4;
        d[n - 4] = c.d3;
        const Skyline k = exact_matrix(nnode, d, 8, c.short_n3);
        // Without this coupling, forgetting to factor column n-3 again would go unnoticed. A zero
        // pivot at n-4 is left out, because its own contribution to the entry, d(n-4) *
        // u(n-4,n-3), is then zero.
        if (c.d4 != 0.0) ASSERT_NE(k.get(n - 4, n - 3), 0.0);  // the two columns are coupled
        Skyline f = k;
        const Outcome o = factor(f);
        EXPECT_EQ(o.msg, "");
        EXPECT_EQ(o.fixed, (std::array<int, 4>{n - c.first, n - 2, n - 1, n}));
        expect_factors_of(k, f, o.fixed, 1e-13);
    }
}

// With n = 6 the candidates are dofs 2 and 3, and no column comes before them in the elimination.
// The mean is 15 / 6 = 2.5. Dof 2 has pivot 0 and is fixed with 2.5 on its diagonal, then dof 3
// also shows 0, so the message names 3 with 0 and 2 with 2.5.
TEST(Factorization, BothLastCandidatesSingular) {
    // Mean 2.5; dofs 2 and 3 carry nothing.
    Skyline k = xstest::with_profile({1, 1, 2, 1, 4, 5});
    const double diag[] = {6.0, 0.0, 0.0, 3.0, 3.0, 3.0};
    for (int j = 1; j <= 6; ++j) k.at(j, j) = diag[j - 1];
    k.at(1, 4) = 1.0;
    Skyline f = k;
    const Outcome o = factor(f);
    EXPECT_EQ(o.msg,
              "The coefficient matrix is singular at both the last 4th and 5th dof"
              "           3   0.0000000000000000                2   2.5000000000000000"
              ". Inform the author.");
    // The first fixed dof is recorded before the second candidate fails; the last three are not
    // reached.
    EXPECT_EQ(o.fixed, (std::array<int, 4>{2, -7, -7, -7}));
}

// --- A singular pivot before the last two nodes --------------------------------

TEST(Factorization, SingularColumnIsReportedAndTheRestLeftAsAssembled) {
    // Columns 12 ... 15 take every place of a group of three inside a block.
    for (int j : {12, 13, 14, 15}) {
        SCOPED_TRACE(j);
        const int nnode = 10, n = 3 * nnode;
        std::vector<double> d = pivots(n, 2);
        // One planted zero in D makes the matrix singular exactly at column j, and the
        // whole-number factors let the elimination arrive at precisely 0 there.
        d[static_cast<std::size_t>(j - 1)] = 0.0;
        const Skyline k = exact_matrix(nnode, d, 6);
        Skyline f = k;
        const Outcome o = factor(f);
        EXPECT_EQ(o.msg, "The coefficient matrix is singular at          " + std::to_string(j) +
                             "   0.0000000000000000. Inform the author.");
        // The length pins the field widths: 37 characters of text, 12 for the number, 21 for the
        // pivot and 20 for the ending make 90.
        if (j == 12) EXPECT_EQ(o.msg.size(), 90u);
        EXPECT_EQ(o.fixed, (std::array<int, 4>{-7, -7, -7, -7}));
        // Columns 2 ... j hold the exact factors, the others their assembled values.
        Skyline ref = k;
        // Column j is included: its entries are already divided and its zero pivot is stored when
        // the failure is reported. Columns after j must be unchanged, even those that share a
        // block with it.
        for (int c = 2; c <= j; ++c)
            finiteelement::factorjthcol(c, n, ref.skyline(), ref.diagonal(), ref.values());
        EXPECT_EQ(std::memcmp(f.e.data(), ref.e.data(), f.e.size() * sizeof(double)), 0);
        EXPECT_EQ(f.get(j, j), 0.0);
    }
}

TEST(Factorization, PivotThatIsNotANumberFailsLikeASmallOne) {
    const int nnode = 10, n = 3 * nnode;
    const std::vector<double> d = pivots(n, 5);
    const Skyline clean = exact_matrix(nnode, d, 9);
    {
        Skyline k = clean;
        // The NaN goes to the top of the column, above the diagonal, and reaches the pivot through
        // the elimination. On the diagonal it would spoil the mean and lead to the message about
        // the first diagonal term instead.
        k.at(k.sky[11], 12) = nan;
        const Outcome o = factor(k);
        EXPECT_EQ(o.msg, "The coefficient matrix is singular at          12" +
                             std::string(23, ' ') + "NaN. Inform the author.");
    }
    {
        // Column 12 holds only A(11,12) = inf above its diagonal: pivot -inf.
        std::vector<int> sky(30);
        // All other columns hold just their diagonal, so nothing but the infinite entry can
        // disturb a pivot.
        for (int j = 1; j <= 30; ++j) sky[j - 1] = j == 12 ? 11 : j;
        Skyline k = xstest::with_profile(sky);
        for (int j = 1; j <= 30; ++j) k.at(j, j) = 2.0;
        // The entry is divided by the pivot 2 of column 11 and stays infinite, so the pivot
        // becomes 2 - inf * inf = -inf. Its magnitude is not below any tolerance, yet it has to be
        // reported. The mean stays 2 because the diagonal is finite.
        k.at(11, 12) = inf;
        const Outcome o = factor(k);
        EXPECT_EQ(o.msg, "The coefficient matrix is singular at          12" +
                             std::string(17, ' ') + "-Infinity. Inform the author.");
    }
    struct Case {
        const char* what;
        std::vector<int> columns;  // get an off-diagonal NaN
        int first;
    };
    // A NaN in the column of one candidate makes that candidate's pivot unusable, so that dof is
    // the one to be fixed, whatever the size of the other pivot.
    const Case cases[] = {{"column n-4", {n - 4}, n - 4}, {"column n-3", {n - 3}, n - 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Skyline k = clean;
        for (int col : c.columns) k.at(k.sky[col - 1], col) = nan;
        const Outcome o = factor(k);
        EXPECT_EQ(o.msg, "");
        EXPECT_EQ(o.fixed[0], c.first);
        // Fixing the dof clears its column and its row, which must also remove the NaN. A single
        // leftover would spread through a later solution.
        for (double v : k.e) ASSERT_TRUE(std::isfinite(v));
    }
    {
        Skyline k = clean;
        k.at(k.sky[n - 5], n - 4) = nan;
        k.at(k.sky[n - 4], n - 3) = inf;
        const Outcome o = factor(k);
        const std::string head =
            "The coefficient matrix is singular at both the last 4th and 5th dof";
        const std::string tail = ". Inform the author.";
        // The text between head and tail holds the pivots and is left unchecked. The size is
        // asserted first, so that the substrings below stay within the message.
        ASSERT_GT(o.msg.size(), head.size() + tail.size());
        EXPECT_EQ(o.msg.substr(0, head.size()), head);
        EXPECT_EQ(o.msg.substr(o.msg.size() - tail.size()), tail);
        EXPECT_EQ(o.fixed[0], n - 4);
    }
}

// --- A matrix whose mean cannot tell a singular pivot --------------------------

TEST(Factorization, MeanDiagonalThatIsNotPositiveFailsAtOnce) {
    const std::string first =
        "The first diagonal term of the coefficient matrix is singular. Inform the author.";
    struct Case {
        const char* what;
        double scale;  // of the whole matrix
        double d1;     // replaces A(1,1) when not 0
        double other;  // replaces A(5,5) when not 0
        int nnode;
    };
    // An infinite entry makes the mean infinite as well, so no pivot could be judged against it.
    // In the fifth case the mean is usable, but 1e-20 lies below 1e-15 times the mean. A single
    // node has three dofs, too few for the two candidates before the last three.
    const Case cases[] = {
        {"zero matrix", 0.0, 0.0, 0.0, 6},
        {"negative definite", -1.0, 0.0, 0.0, 6},
        {"NaN on the diagonal", 1.0, 0.0, nan, 6},
        {"infinite diagonal", 1.0, 0.0, inf, 6},
        {"A(1,1) below the tolerance", 1.0, 1e-20, 0.0, 6},
        {"a single node", 1.0, 0.0, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Skyline k = exact_matrix(c.nnode, pivots(3 * c.nnode, 1), 3);
        for (double& v : k.e) v *= c.scale;
        if (c.d1 != 0.0) k.at(1, 1) = c.d1;
        if (c.other != 0.0) k.at(5, 5) = c.other;
        const Skyline before = k;
        const Outcome o = factor(k);
        EXPECT_EQ(o.msg, first);
        EXPECT_EQ(o.fixed, (std::array<int, 4>{-7, -7, -7, -7}));
        // Bytes are compared because one case holds a NaN, which is not equal to itself. They also
        // show that the refusal comes before any value is changed.
        EXPECT_EQ(std::memcmp(k.e.data(), before.e.data(), k.e.size() * sizeof(double)), 0);
    }
}

TEST(Factorization, RefusedCopyOfColumnReportsMemoryError) {
    const int nnode = 8, n = 3 * nnode;
    const Skyline k = exact_matrix(nnode, pivots(n, 4), 7);
    Skyline f = k;
    // The size in bytes of column n-3, which the factorization sets aside so that it can be
    // factored twice.
    fail_bytes = static_cast<std::size_t>(k.diag[n - 4] - k.diag[n - 5]) * sizeof(double);
    const Outcome o = factor(f);
    // Cleared even if the refusal did not strike, so that it cannot hit an allocation of a later
    // test.
    fail_bytes = 0;
    EXPECT_EQ(o.msg, "Memory error: allocate saved_column");
    EXPECT_EQ(o.fixed, (std::array<int, 4>{-7, -7, -7, -7}));
    // An untouched matrix means that the copy is requested before the first column is factored.
    // That is why the same matrix can simply be factored again below.
    EXPECT_EQ(std::memcmp(f.e.data(), k.e.data(), f.e.size() * sizeof(double)), 0);
    EXPECT_EQ(factor(f).msg, "");  // nothing left behind
}

// --- Against a plain implementation of the column algorithm ------------------

// The column steps and the choice of the fixed dofs written out directly,
// every sum in increasing order, on the test's own skyline type.
namespace plain {

// Replaces column j by its part of U and its pivot; the columns to its left must be factored
// already. For the matrix with rows (4, 2) and (2, 3), column 2 has g = 2, h = 2 / 4 = 0.5 and the
// pivot 3 - 2 * 0.5 = 2. A column with just its diagonal stays as it is.
void factor_column(Skyline& a, int j) {
    const int sj = a.sky[j - 1];
    for (int r = sj + 1; r <= j - 1; ++r) {
        double s = 0.0;
        // The sum starts at the lower of the two tops, since above it one of the columns has no
        // stored entry. The entries of column j are still undivided here, those of column r are
        // finished.
        for (int k = std::max(a.sky[r - 1], sj); k <= r - 1; ++k) s += a.at(k, r) * a.at(k, j);
        a.at(r, j) -= s;
    }
    double p = a.at(j, j);
    for (int r = sj; r <= j - 1; ++r) {
        // Both the undivided value g and the quotient h are needed, as the pivot loses g * h.
        // Dividing during the first loop would spoil the sums of the rows below.
        const double g = a.at(r, j);
        const double h = g / a.at(r, r);
        a.at(r, j) = h;
        p -= g * h;
    }
    a.at(j, j) = p;
}

// Takes dof j out of the system: the given pivot on the diagonal, zeros above it and zeros in row
// j wherever a later column reaches that row.
void fix(Skyline& a, int j, double pivot) {
    a.at(j, j) = pivot;
    for (int r = a.sky[j - 1]; r < j; ++r) a.at(r, j) = 0.0;
    for (int k = j + 1; k <= a.n; ++k)
        if (a.sky[k - 1] <= j) a.at(j, k) = 0.0;
}

enum class End { factored, singular_at, both_singular };
// The early returns fill in the column and whatever was fixed by then, in the same way as the
// tested routine leaves its output on failure.
struct Result {
    End end = End::factored;
    int column = 0;  // of the singular pivot
    std::array<int, 4> fixed{-7, -7, -7, -7};
};

// For matrices with a positive mean diagonal.
Result factorization(Skyline& a) {
    const int n = a.n;
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum += a.at(j, j);
    const double mean = sum / static_cast<float>(n);
    const double tol = 1.0e-15 * mean;
    // Strictly smaller, so a pivot equal to the tolerance counts as usable.
    const auto singular = [&](int j) { return std::fabs(a.at(j, j)) < tol; };
    Result res;
    for (int j = 2; j <= n - 5; ++j) {
        factor_column(a, j);
        // Returning at once keeps a zero pivot from being used as a divisor by the next column and
        // leaves the later columns as assembled.
        if (singular(j)) return {End::singular_at, j, res.fixed};
    }
    std::vector<double> saved;
    for (int i = a.sky[n - 4]; i <= n - 3; ++i) saved.push_back(a.at(i, n - 3));
    factor_column(a, n - 4);
    if (singular(n - 4)) {
        res.fixed[0] = n - 4;
        // Fixing comes before column n-3 is factored: it replaces the singular pivot, by which
        // that column would otherwise divide, and clears the coupling between the two.
        fix(a, n - 4, mean);
        factor_column(a, n - 3);
        if (singular(n - 3)) return {End::both_singular, n - 3, res.fixed};
    } else {
        const double d4 = a.at(n - 4, n - 4);
        factor_column(a, n - 3);
        const double d3 = a.at(n - 3, n - 3);
        if (singular(n - 3) || std::fabs(d4) > std::fabs(d3)) {
            res.fixed[0] = n - 3;
            fix(a, n - 3, mean);
        } else {
            res.fixed[0] = n - 4;
            // Restored before n-4 is fixed, because fixing also clears the entry in row n-4 of
            // column n-3. In the other order the copy would bring the coupling back.
            for (int i = a.sky[n - 4]; i <= n - 3; ++i)
                a.at(i, n - 3) = saved[static_cast<std::size_t>(i - a.sky[n - 4])];
            fix(a, n - 4, mean);
            factor_column(a, n - 3);
        }
    }
    for (int j = n - 2; j <= n; ++j)
        for (int i = a.sky[j - 1]; i <= j; ++i) a.at(i, j) = i == j ? mean : 0.0;
    res.fixed[1] = n - 2;
    res.fixed[2] = n - 1;
    res.fixed[3] = n;
    return res;
}

// Solves in place in three sweeps: forward with the transpose of U, division by the pivots, and
// back with U. With u(1,2) = 0.5, pivots 4 and 2 and the right-hand side (6, 5), the sweeps give
// (6, 2), then (1.5, 1), then (1, 1).
void solve(const Skyline& f, std::vector<double>& x) {
    const int n = f.n;
    for (int i = 2; i <= n; ++i) {
        double s = 0.0;
        for (int k = f.sky[i - 1]; k <= i - 1; ++k)
            s += f.get(k, i) * x[static_cast<std::size_t>(k - 1)];
        x[static_cast<std::size_t>(i - 1)] -= s;
    }
    for (int i = 1; i <= n; ++i) x[static_cast<std::size_t>(i - 1)] /= f.get(i, i);
    for (int j = n; j >= 2; --j)
        for (int k = f.sky[j - 1]; k <= j - 1; ++k)
            x[static_cast<std::size_t>(k - 1)] -= f.get(k, j) * x[static_cast<std::size_t>(j - 1)];
}

}  // namespace plain

// Tops chosen per column or per node, with columns that hold only their
// diagonal, short columns whose top lies inside a block, and a few that
// reach row 1.
std::vector<int> ragged_profile(int n, int reach, std::mt19937& rng) {
    std::vector<int> sky(static_cast<std::size_t>(n));
    std::uniform_int_distribution<int> up(0, reach), die(0, 15);
    for (int first = 1; first <= n; first += 3) {
        // One group in sixteen reaches row 1 and nine in sixteen share a top within reach. In the
        // other six each column draws its own top, and about a quarter of those hold just the
        // diagonal. With first = 7 and a draw of 3, a sharing group starts at row 4.
        const int kind = die(rng);
        const int shared = kind == 0 ? 1 : std::max(1, first - up(rng));
        // The second condition cuts the last group short when n is not a multiple of 3, as in the
        // solution tests that count n up from 1.
        for (int j = first; j < first + 3 && j <= n; ++j) {
            int top = shared;
            if (kind >= 10) top = die(rng) < 4 ? j : std::max(1, j - up(rng));
            sky[static_cast<std::size_t>(j - 1)] = top;
        }
    }
    return sky;
}

// The two sides differ only in the order of the terms of their sums, so
// the difference is relative to the size of those terms, which the assembled
// diagonal of the column bounds.
void expect_same_factors(const Skyline& got, const Skyline& want, const Skyline& k, double rel) {
    for (int j = 1; j <= want.n; ++j)
        for (int i = want.sky[j - 1]; i <= j; ++i) {
            const double w = want.get(i, j), g = got.get(i, j);
            // The scale is at least 1, so that tiny entries are not held to a tolerance below the
            // rounding of the sums they come from.
            const double scale = std::max({1.0, std::fabs(w), std::fabs(k.get(j, j))});
            if (std::fabs(g - w) > rel * scale) {
                ADD_FAILURE() << "A(" << i << "," << j << ") = " << g << ", want " << w;
                // The first difference ends the comparison, since later columns depend on earlier
                // ones and would repeat the failure many times.
                return;
            }
        }
}

// Right-aligned in eleven places, the width of a number in the messages: 12 becomes nine blanks
// and two digits.
std::string int_field(int v) {
    const std::string d = std::to_string(v);
    return std::string(11 - d.size(), ' ') + d;
}

// Real factors, pivots of both signs, |d(n-4)| and |d(n-3)| well apart:
// every successful branch, on ragged profiles of small and medium size.
TEST(FactorizationAgainstPlainAlgorithm, RandomProfilesGiveTheSameFactorsAndFixedDofs) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> uu(-0.3, 0.3), dd(1.0, 3.0), coin(0.0, 1.0);
    std::vector<std::pair<int, int>> shapes;  // n, reach
    for (int n = 6; n <= 30; n += 3) shapes.push_back({n, 8});
    for (int t = 0; t < 120; ++t) {
        // The first 80 random shapes have n from 6 to 75, the remaining 40 up to 450.
        const int n = 3 * std::uniform_int_distribution<int>(2, t < 80 ? 25 : 150)(rng);
        shapes.push_back({n, std::uniform_int_distribution<int>(1, 70)(rng)});
    }
    bool seen[2] = {false, false};
    for (const auto& shape : shapes) {
        // Plain variables: clang 14 cannot capture a structured binding.
        const int n = shape.first, reach = shape.second;
        SCOPED_TRACE("n = " + std::to_string(n) + ", reach " + std::to_string(reach));
        std::vector<double> d(static_cast<std::size_t>(n));
        for (double& v : d) v = (coin(rng) < 0.2 ? -1.0 : 1.0) * dd(rng);
        // Drawn again until the two magnitudes differ by at least 0.2. Otherwise rounding could
        // make the two sides fix different dofs, although both follow the same rule.
        do {
            d[static_cast<std::size_t>(n - 5)] = (coin(rng) < 0.3 ? -1.0 : 1.0) * dd(rng);
            d[static_cast<std::size_t>(n - 4)] = (coin(rng) < 0.3 ? -1.0 : 1.0) * dd(rng);
        } while (std::fabs(std::fabs(d[n - 5]) - std::fabs(d[n - 4])) < 0.2);
        std::vector<double> u(static_cast<std::size_t>(n) * n);
        for (double& v : u) v = uu(rng);
        Skyline k = xstest::from_factors(
            ragged_profile(n, reach, rng),
            [&](int r, int j) { return u[static_cast<std::size_t>(r - 1 + n * (j - 1))]; }, d);
        // The plain algorithm has no path for a mean that is not positive, so such matrices are
        // passed over.
        if (mean_diagonal(k) <= 0.0) continue;
        Skyline want = k;
        const plain::Result r = plain::factorization(want);
        ASSERT_EQ(r.end, plain::End::factored);
        // Notes which candidate was fixed: index 1 for n-4 and index 0 for n-3.
        seen[r.fixed[0] == n - 4] = true;
        Skyline got = k;
        const Outcome o = factor(got);
        EXPECT_EQ(o.msg, "");
        EXPECT_EQ(o.fixed, r.fixed);
        expect_same_factors(got, want, k, 1e-13);

        // The solution with those factors, one vector and four at once.
        std::vector<double> b(static_cast<std::size_t>(4 * n));
        for (double& v : b) v = uu(rng);
        std::vector<double> x(b.begin(), b.begin() + n);
        plain::solve(want, x);
        std::vector<double> one = b;
        for (int c = 0; c < 4; ++c)
            finiteelement::backsubs(n, got.skyline(), got.diagonal(),
                                    xs::Vec<double>(one.data() + n * c, n), got.values());
        double worst = 0.0, size = 0.0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, std::fabs(one[static_cast<std::size_t>(i)] -
                                              x[static_cast<std::size_t>(i)]));
            size = std::max(size, std::fabs(x[static_cast<std::size_t>(i)]));
        }
        EXPECT_LE(worst, 1e-12 * size);
        // Four columns at once must give the same bits as four single calls. The plain solution
        // above is matched to a tolerance, because it adds its terms in another order.
        finiteelement::backsubscolumns(n, got.skyline(), got.diagonal(),
                                       xs::Mat<double>(b.data(), n, 4), got.values());
        EXPECT_EQ(std::memcmp(b.data(), one.data(), b.size() * sizeof(double)), 0);
    }
    EXPECT_TRUE(seen[0] && seen[1]);  // both candidates were fixed somewhere
}

// Small integer factors make every sum exact, whatever its order, so the
// two sides must agree bit for bit, also on the failure paths: a singular
// pivot in the middle, at n-4, at n-3, at both, and equal magnitudes.
TEST(FactorizationAgainstPlainAlgorithm, ExactFactorsOnEveryPathBitForBit) {
    // The last enumerator is the number of plans. As t runs to 240 over six plans, each one is
    // tried 40 times.
    enum Plan { free_choice, zero_mid, zero_n4, zero_n3, zero_both, equal_magnitude, plans };
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> unit(-1, 1), piv(-1, 4);
    int count[plans] = {};
    for (int t = 0; t < 240; ++t) {
        const Plan plan = static_cast<Plan>(t % plans);
        // A singular column in the middle is drawn from 2 to n-5, so n must be at least 9, which
        // leaves 2 to 4. With n = 6 the range would be empty.
        const int n = 3 * std::uniform_int_distribution<int>(plan == zero_mid ? 3 : 2,
                                                             t < 120 ? 12 : 90)(rng);
        const int reach = std::uniform_int_distribution<int>(1, 60)(rng);
        SCOPED_TRACE("plan " + std::to_string(plan) + ", n = " + std::to_string(n));
        std::vector<double> d(static_cast<std::size_t>(n));
        for (double& v : d) {
            // Zeros are drawn again, so that a zero pivot appears just where the plan puts it.
            do v = piv(rng);
            while (v == 0.0);
        }
        auto at = [&](int j) -> double& { return d[static_cast<std::size_t>(j - 1)]; };
        int zero = 0;
        switch (plan) {
            case zero_mid:
                zero = std::uniform_int_distribution<int>(2, n - 5)(rng);
                at(zero) = 0.0;
                break;
            case zero_n4:
                at(n - 4) = 0.0;
                break;
            case zero_n3:
                at(n - 3) = 0.0;
                break;
            case zero_both:
                at(n - 4) = at(n - 3) = 0.0;
                break;
            case equal_magnitude:
                at(n - 3) = (unit(rng) < 0 ? -1.0 : 1.0) * at(n - 4);
                break;
            default:
                break;
        }
        std::vector<int> u(static_cast<std::size_t>(n) * n);
        for (int& v : u) v = unit(rng);
        Skyline k = xstest::from_factors(
            ragged_profile(n, reach, rng),
            [&](int r, int j) { return u[static_cast<std::size_t>(r - 1 + n * (j - 1))]; }, d);
        const double mean = mean_diagonal(k);
        if (mean <= 0.0) continue;
        // Counted after the check of the mean, so the last check of the test sees the matrices
        // that were really compared.
        ++count[plan];
        Skyline want = k;
        const plain::Result r = plain::factorization(want);
        Skyline got = k;
        const Outcome o = factor(got);
        EXPECT_EQ(o.fixed, r.fixed);
        EXPECT_EQ(std::memcmp(got.e.data(), want.e.data(), got.e.size() * sizeof(double)), 0);
        const std::string inform = ". Inform the author.";
        switch (r.end) {
            case plain::End::factored:
                EXPECT_EQ(o.msg, "");
                break;
            case plain::End::singular_at:
                EXPECT_EQ(r.column, zero);
                EXPECT_EQ(o.msg, "The coefficient matrix is singular at " + int_field(r.column) +
                                     "   0.0000000000000000" + inform);
                break;
            case plain::End::both_singular: {
                const std::string head =
                    "The coefficient matrix is singular at both the last 4th and 5th dof " +
                    int_field(n - 3) + "   0.0000000000000000      " + int_field(n - 4) + " ";
                ASSERT_GT(o.msg.size(), head.size() + inform.size());
                EXPECT_EQ(o.msg.substr(0, head.size()), head);
                EXPECT_EQ(o.msg.substr(o.msg.size() - inform.size()), inform);
                // The printed mean is read back and must be the identical double, which requires
                // enough digits in the message. The leading blanks are skipped by the conversion.
                EXPECT_EQ(std::stod(o.msg.substr(head.size(),
                                                 o.msg.size() - head.size() - inform.size())),
                          mean);
                break;
            }
        }
        if (plan == zero_mid) EXPECT_EQ(r.end, plain::End::singular_at);
        if (plan == zero_both) EXPECT_EQ(r.end, plain::End::both_singular);
        // A zero pivot at n-4 and a tie both lead to fixing n-4, by different branches: the first
        // fixes it before column n-3 is factored, the second after restoring that column.
        if (plan == zero_n4 || plan == equal_magnitude) EXPECT_EQ(r.fixed[0], n - 4);
        if (plan == zero_n3) EXPECT_EQ(r.fixed[0], n - 3);
    }
    for (int p = 0; p < plans; ++p) EXPECT_GT(count[p], 0) << "plan " << p << " never ran";
}

// Columns taller than a block's share of the cache make the blocks shorter.
TEST(FactorizationAgainstPlainAlgorithm, TallColumnsAtTheEnd) {
    const int n = 1125;
    std::mt19937 rng(5);
    std::vector<int> sky = ragged_profile(n, 12, rng);
    // The last 75 columns start at row 1, or at row 2 where the column number is a multiple of 7.
    // The tall columns therefore do not all share one top.
    for (int j = 1051; j <= n; ++j) sky[static_cast<std::size_t>(j - 1)] = 1 + (j % 7 == 0);
    std::uniform_real_distribution<double> uu(-0.3, 0.3);
    std::vector<double> u(static_cast<std::size_t>(n) * n);
    for (double& v : u) v = uu(rng);
    std::vector<double> d(static_cast<std::size_t>(n), 2.0);
    // With 3 at n-4 against 2 at n-3, the larger pivot stays free and n-3 is fixed.
    d[n - 5] = 3.0;
    Skyline k = xstest::from_factors(
        sky, [&](int r, int j) { return u[static_cast<std::size_t>(r - 1 + n * (j - 1))]; }, d);
    Skyline want = k;
    const plain::Result r = plain::factorization(want);
    Skyline got = k;
    const Outcome o = factor(got);
    EXPECT_EQ(o.msg, "");
    EXPECT_EQ(o.fixed, r.fixed);
    expect_same_factors(got, want, k, 1e-13);
}

// --- Solution ------------------------------------------------------------------

TEST(Backsubs, SolutionSatisfiesTheMatrixOnEveryFreeRow) {
    for (bool plus_definite : {false, true}) {
        SCOPED_TRACE(plus_definite ? "singular plus definite" : "singular mesh stiffness");
        const Skyline k = mesh_stiffness(plus_definite);
        Skyline f = k;
        const Outcome o = factor(f);
        ASSERT_EQ(o.msg, "");
        const int n = k.n;
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> b(static_cast<std::size_t>(n));
        for (double& v : b) v = u(rng);
        // A zero load on the fixed dofs gives exactly zero there, since they are uncoupled and 0
        // divided by the mean is 0. The original matrix can then be used for the check, as its
        // fixed columns contribute nothing.
        for (int c : o.fixed) b[static_cast<std::size_t>(c - 1)] = 0.0;
        std::vector<double> x = b;
        finiteelement::backsubs(n, f.skyline(), f.diagonal(), xs::Vec<double>(x.data(), n),
                                f.values());
        for (int c : o.fixed) EXPECT_EQ(x[static_cast<std::size_t>(c - 1)], 0.0);
        const std::vector<double> a = xstest::dense(k);
        double worst = 0.0, size = 0.0;
        for (int i = 1; i <= n; ++i) {
            // The rows of fixed dofs were taken out of the system, so the solution need not
            // satisfy them.
            if (std::find(o.fixed.begin(), o.fixed.end(), i) != o.fixed.end()) continue;
            double s = 0.0, m = 0.0;
            for (int j = 1; j <= n; ++j) {
                const double t = a[static_cast<std::size_t>(i - 1 + n * (j - 1))] *
                                 x[static_cast<std::size_t>(j - 1)];
                s += t;
                // The sum of magnitudes measures how large the cancelling terms are. The residual
                // is judged against it, because the right-hand side may be much smaller than those
                // terms.
                m += std::fabs(t);
            }
            worst = std::max(worst, std::fabs(s - b[static_cast<std::size_t>(i - 1)]));
            size = std::max(size, m);
        }
        EXPECT_LE(worst, 1e-11 * size);
    }
}

TEST(Backsubs, ColumnsAndStridedVectorsGiveTheSameBits) {
    Skyline f = mesh_stiffness(true);
    ASSERT_EQ(factor(f).msg, "");
    const int n = f.n, m = 6;  // a group of four and two alone
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(n * m));
    for (double& v : b) v = u(rng);

    std::vector<double> one = b;
    for (int c = 0; c < m; ++c)
        finiteelement::backsubs(n, f.skyline(), f.diagonal(),
                                xs::Vec<double>(one.data() + n * c, n), f.values());
    std::vector<double> all = b;
    finiteelement::backsubscolumns(n, f.skyline(), f.diagonal(), xs::Mat<double>(all.data(), n, m),
                                   f.values());
    EXPECT_EQ(std::memcmp(all.data(), one.data(), all.size() * sizeof(double)), 0);

    // Column 2 of b as row 2 of a 3 x n table.
    std::vector<double> table(static_cast<std::size_t>(3 * n), 99.0);
    for (int i = 0; i < n; ++i)
        table[static_cast<std::size_t>(1 + 3 * i)] = b[static_cast<std::size_t>(n + i)];
    // The entries of row 2 lie three apart in memory, at the indices 1, 4, 7 and so on, so this
    // takes the solution through a vector that is not contiguous.
    finiteelement::backsubs(n, f.skyline(), f.diagonal(),
                            xs::Mat<double>(table.data(), 3, n).row(2), f.values());
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(table[static_cast<std::size_t>(1 + 3 * i)], one[static_cast<std::size_t>(n + i)])
            << i;
        ASSERT_EQ(table[static_cast<std::size_t>(3 * i)], 99.0);
    }
}

// The solution in its documented order: each forward product keeps four
// partial sums, the term q of a range of length m going to sum (q - m) mod 4,
// added ((s0 + s1) + (s2 + s3)); the back substitution subtracts column by
// column from the last. Any regrouping of the sweeps that changes an
// operation or its order changes some bits.
void ordered_solve(const Skyline& f, double* x) {
    const int n = f.n;
    for (int i = 2; i <= n; ++i) {
        const int si = f.sky[i - 1], m = i - si;
        double s[4] = {0.0, 0.0, 0.0, 0.0};
        // The remainder of a negative number is not positive in C++, hence the added 4. With m = 6
        // the terms q = 0 to 5 go to the sums 2, 3, 0, 1, 2, 3: the grouping is aligned to the end
        // of the range, and the term next to the diagonal lands in sum 3.
        for (int q = 0; q < m; ++q) s[((q - m) % 4 + 4) % 4] += f.get(si + q, i) * x[si + q - 1];
        x[i - 1] -= (s[0] + s[1]) + (s[2] + s[3]);
    }
    for (int i = 1; i <= n; ++i) x[i - 1] /= f.get(i, i);
    for (int j = n; j >= 2; --j)
        for (int k = f.sky[j - 1]; k <= j - 1; ++k) x[k - 1] -= f.get(k, j) * x[j - 1];
}

TEST(Backsubs, EveryValueIsTheOneOfTheDocumentedOrder) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> uu(-1.0, 1.0), dd(1.0, 3.0);
    // Every size from 1 to 24, so that short ranges of all lengths occur, then steps of 17 up to
    // 160.
    for (int n = 1; n <= 160; n += (n < 24 ? 1 : 17)) {
        for (int reach : {2, 9, 60}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", reach " + std::to_string(reach));
            Skyline f = xstest::with_profile(ragged_profile(n, reach, rng));
            // The factors are filled in directly, without a factorization, so a failure here
            // points to the solution alone. Pivots between 1 and 3 keep the divisions harmless.
            for (int j = 1; j <= n; ++j)
                for (int i = f.sky[j - 1]; i <= j; ++i) f.at(i, j) = i == j ? dd(rng) : uu(rng);
            const int m = 5;  // four at once and one alone
            std::vector<double> b(static_cast<std::size_t>(n * m));
            for (double& v : b) v = uu(rng);
            std::vector<double> want = b;
            for (int c = 0; c < m; ++c) ordered_solve(f, want.data() + n * c);
            std::vector<double> got = b;
            finiteelement::backsubscolumns(n, f.skyline(), f.diagonal(),
                                           xs::Mat<double>(got.data(), n, m), f.values());
            ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0);
        }
    }
}

TEST(Backsubs, OneAndNoUnknowns) {
    Skyline k = xstest::with_profile({1});
    k.at(1, 1) = 4.0;
    double x = 3.0;
    finiteelement::backsubs(1, k.skyline(), k.diagonal(), xs::Vec<double>(&x, 1), k.values());
    EXPECT_EQ(x, 0.75);
    // With no unknowns the call must leave the vector alone, so the 0.75 from the call before
    // remains.
    finiteelement::backsubs(0, k.skyline(), k.diagonal(), xs::Vec<double>(&x, 1), k.values());
    EXPECT_EQ(x, 0.75);
}

}  // namespace
