// Agreement with a Fortran runtime: the free layout of numbers against
// list-directed output, and the record files in both directions. The Fortran
// programs (free_layout.f90, records.f90) are run on files made here; their
// paths come from the build.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GlobalDataFun.hpp"
#include "tempdir.hpp"

namespace gd = globaldatafun;

namespace {

// One unit number serves all the files here, so a file has to be closed before the next is opened.
constexpr int unit = 31;

// Runs a program through the shell and returns the raw status, which the tests compare with zero.
// The quotes keep a path with blanks together as one argument.
int run(const std::string& exe, const std::vector<std::string>& args) {
    ::unsetenv("GFORTRAN_CONVERT_UNIT");  // the runtime's byte order, unconverted
    std::string cmd = "\"" + exe + "\"";
    for (const auto& a : args) cmd += " \"" + a + "\"";
    return std::system(cmd.c_str());
}

// Leading and trailing blanks of a line are kept, so the comparisons cover the spacing too. A file
// that cannot be opened gives an empty list, which the size checks then catch.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Binary mode keeps the bytes as they are on disk, record markers included.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reals travel between the programs as the integer value of their bits, so no decimal conversion
// can disturb them and -0.0 stays distinct from 0.0. For example, 1.0 becomes 4607182418800017408.
std::int64_t bits(double v) { return std::bit_cast<std::int64_t>(v); }

// --- Free layout ------------------------------------------------------------

const double kReals[] = {
    0.0,
    -0.0,
    0.1,
    std::nextafter(0.1, 0.0),  // just below 0.1: scientific form
    std::nextafter(0.1, 1.0),
    1e16,
    std::nextafter(1e16, 0.0),
    std::nextafter(1e17, 0.0),  // largest fixed-point value
    1e17,
    std::nextafter(1.0, 0.0),  // neighbours of the powers of ten, where
    std::nextafter(10.0, 0.0),  // the number of digits before the point
    std::nextafter(1e5, 0.0),  // changes
    std::nextafter(1e-5, 0.0),
    1.0,
    0.5,
    -1.5,
    -0.1,
    -std::nextafter(0.1, 0.0),
    123.456,
    -98765.4321,
    1.0 / 3.0,
    2.0 / 3.0,
    1e-5,
    -2.5e-300,
    1e300,
    -1e-100,
    DBL_MAX,
    -DBL_MAX,
    DBL_MIN,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    1.0 + std::ldexp(1.0, -17),      // exact ties at the 17th digit:
    1.0 + 3.0 * std::ldexp(1.0, -17),  // rounded to even
    std::ldexp(1.0, 60),
    std::ldexp(1.0, 57) + 32.0,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
};

// The limits matter for sign and width: INT_MIN has a magnitude that does not fit in an int.
const int kInts[] = {0, 1, -1, 7, 12, -3, 999, -1000000, 123456789, INT_MAX, INT_MIN, -INT_MAX};

// The same values go to the Fortran program as text and to FreeLayout directly; line i of the
// program's output must equal entry i of ours.
TEST(FortranFreeLayout, SingleItemsMatchListDirectedWrite) {
    xstest::TempDir dir;
    const std::string in = dir.file("items.txt"), out = dir.file("fortran.txt");
    std::vector<std::string> ours;
    {
        // The stream lives in this inner block so that it is flushed and closed before the Fortran
        // program opens the file.
        std::ofstream f(in);
        for (int v : kInts) {
            f << "I " << v << "\n";
            // A fresh FreeLayout for each value makes it the first item of its line, so no spacing
            // rule between neighbours is involved.
            ours.push_back((xs::FreeLayout() << v).str());
        }
        for (double v : kReals) {
            f << "R " << bits(v) << "\n";
            ours.push_back((xs::FreeLayout() << v).str());
        }
    }
    ASSERT_EQ(run(XSECT_FORTRAN_FREE_LAYOUT, {in, out}), 0);
    const auto theirs = lines_of(out);
    // Asserted before the loop because the loop indexes both lists with the same i.
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "item " << i;
}

// One entry of an output list; kind tells which of i, r and t holds the value, and the others stay
// zero or empty.
struct Item {
    char kind;  // I, R, T
    int i;
    double r;
    std::string t;
};
Item I(int v) { return {'I', v, 0.0, {}}; }
Item R(double v) { return {'R', 0, v, {}}; }
Item T(std::string v) { return {'T', 0, 0.0, std::move(v)}; }

// Here the blanks between neighbours are tested, including number next to text and text next to
// text, by writing several items into one FreeLayout.
TEST(FortranFreeLayout, ItemListsMatchInternalWrite) {
    const std::vector<std::vector<Item>> cases = {
        {I(7), R(0.5)},
        {R(-2.5e-300), I(-3)},
        {I(INT_MIN), I(12)},
        {R(1e16), R(-0.0)},
        {T("ab "), T("cd")},
        {T("Element"), I(42)},
        {I(5), T(" is bad")},
        {T("Node "), I(17), T("  has too many neighbours ")},
        {T("dof"), I(301), T("pivot"), R(-1.25e-17)},
        {T("A"), T("B  "), I(-9), R(0.1), T("end ")},
    };
    xstest::TempDir dir;
    const std::string in = dir.file("lists.txt"), out = dir.file("fortran.txt");
    std::vector<std::string> ours;
    {
        std::ofstream f(in);
        for (const auto& c : cases) {
            // The letters of the kinds announce the list to the Fortran program. The list T, I, T
            // gives the line "M TIT", followed by one line per item.
            std::string shape;
            xs::FreeLayout fl;
            for (const auto& it : c) shape += it.kind;
            f << "M " << shape << "\n";
            for (const auto& it : c) {
                if (it.kind == 'I') {
                    f << "I " << it.i << "\n";
                    fl << it.i;
                } else if (it.kind == 'R') {
                    f << "R " << bits(it.r) << "\n";
                    fl << it.r;
                } else {
                    // The length goes first because trailing blanks count: "ab " is sent with
                    // length 3, so its final blank is not lost.
                    f << "T " << it.t.size() << " " << it.t << "\n";
                    fl << it.t;
                }
            }
            // The text is compared after passing through a 300-character buffer, not straight from
            // the FreeLayout.
            xs::TextBuf<300> buf(fl.str());
            ours.emplace_back(buf.view());
        }
    }
    ASSERT_EQ(run(XSECT_FORTRAN_FREE_LAYOUT, {in, out}), 0);
    const auto theirs = lines_of(out);
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "case " << i;
}

// --- Records ----------------------------------------------------------------
// The record plan of records.f90: a(5) reals, k(7) ints, m(3,4) reals,
// s(16) reals, an empty record, j(3) ints, b(10) reals.

struct Plan {
    // The arrays of reals and of ints are grouped by type here; write_plan sets the order of the
    // records. m holds its 3 x 4 values column by column.
    std::vector<double> a, m, s, b;
    std::vector<int> k, j;
    Plan() {
        // Mixed signs and magnitudes, so that every byte matters.
        for (int i = 1; i <= 5; ++i) a.push_back(std::ldexp(1.0 + i / 7.0, 3 * i - 9) * (i % 2 ? -1 : 1));
        // Runs from -0.55 to 0.55, changing sign between the sixth and seventh value.
        for (int i = 1; i <= 12; ++i) m.push_back(i * 0.1 - 0.65);
        // Covers sixteen decades, from 1e-7 / 3 to 1e8 / 3.
        for (int i = 1; i <= 16; ++i) s.push_back(std::pow(10.0, i - 8) / 3.0);
        for (int i = 1; i <= 10; ++i) b.push_back(std::sin(i * 1.7) * 1e3);
        k = {0, -1, 1, INT_MAX, INT_MIN, 123456, -654321};
        // The middle value has four different bytes, among them 00 and ff, so a swapped byte order
        // would show.
        j = {3, 0x7f00ff01, -42};
    }
    // The listing that records.f90 writes after reading a file of this plan.
    std::vector<std::string> listing() const {
        // The order differs from the order of the records: the reals a, m, s, b come first, then
        // the ints k and j.
        std::vector<std::string> out;
        for (double v : a) out.push_back(std::to_string(bits(v)));
        for (double v : m) out.push_back(std::to_string(bits(v)));
        // Four of the sixteen values of s are listed, so the reader takes the leading part of a
        // longer record and must still find the next record.
        for (int i = 0; i < 4; ++i) out.push_back(std::to_string(bits(s[static_cast<std::size_t>(i)])));
        for (double v : b) out.push_back(std::to_string(bits(v)));
        for (int v : k) out.push_back(std::to_string(v));
        for (int v : j) out.push_back(std::to_string(v));
        // The last line states that the reader met the end of the file after b, with no record
        // left over.
        out.push_back("EOF");
        return out;
    }
};

template <class T>
xs::Vec<const T> vec(const std::vector<T>& v) {
    // Hands over the vector's own storage and length, so the vector must outlive the view.
    return xs::Vec<const T>(v.data(), static_cast<xs::idx>(v.size()));
}

// The calls must keep the order of the record plan, since a sequential file has nothing that names
// its records. Returns false if the open, a write or the close fails.
bool write_plan(const std::string& path, const Plan& p) {
    xs::TextBuf<300> msg;
    if (gd::fileopen(unit, path, "REPLACE", "WRITE", msg, "UNFORMATTED")) return false;
    // The codes are or-ed rather than tested one by one, so the unit is closed even after a failed
    // write and is free for the next file.
    int rc = gd::write_array(unit, vec(p.a));
    rc |= gd::write_array(unit, vec(p.k));
    rc |= gd::write_array(unit, xs::Mat<const double>(p.m.data(), 3, 4));
    rc |= gd::write_array(unit, vec(p.s));
    // A record of zero bytes still has its length markers in the file, and the null pointer goes
    // with a count of zero.
    rc |= gd::write_record(unit, nullptr, 0);
    rc |= gd::write_array(unit, vec(p.j));
    rc |= gd::write_array(unit, vec(p.b));
    rc |= gd::close_unit(unit);
    return rc == 0;
}

// Sets the writer's global subrecord limit for a scope. The destructor puts it back even when an
// ASSERT leaves the test early. It restores the default and not the previous value, so these
// scopes should not be nested.
struct SubrecordLimit {
    explicit SubrecordLimit(std::int64_t n) { gd::set_subrecord_limit_for_testing(n); }
    ~SubrecordLimit() { gd::set_subrecord_limit_for_testing(gd::max_subrecord_bytes); }
};

TEST(FortranRecords, FortranReadsWhatWeWrite) {
    const Plan plan;
    // Whole records, subrecords of two reals, and subrecords that split the
    // values in the middle.
    for (std::int64_t limit : {gd::max_subrecord_bytes, std::int64_t{16}, std::int64_t{12}}) {
        SCOPED_TRACE(limit);
        xstest::TempDir dir;
        const std::string bin = dir.file("ours.bin"), out = dir.file("listing.txt");
        {
            // The limit holds just for the writing; the Fortran program has to join the pieces
            // from what the file itself says.
            SubrecordLimit l(limit);
            ASSERT_TRUE(write_plan(bin, plan));
        }
        ASSERT_EQ(run(XSECT_FORTRAN_RECORDS, {"read", bin, out}), 0);
        EXPECT_EQ(lines_of(out), plan.listing());
    }
}

// Input for the Fortran writer: reals as bit patterns in the order a, m, s, b, then the ints k and
// j. All sixteen values of s are given, unlike in the listing.
void write_values(const std::string& path, const Plan& p) {
    std::ofstream f(path);
    for (const auto* v : {&p.a, &p.m, &p.s, &p.b})
        for (double x : *v) f << bits(x) << "\n";
    for (int x : p.k) f << x << "\n";
    for (int x : p.j) f << x << "\n";
}

TEST(FortranRecords, WeReadWhatFortranWrites) {
    const Plan plan;
    // Two builds of the Fortran program are used, and limit must agree with the subrecord length
    // of the build, or the byte comparison below fails.
    struct Case {
        const char* exe;
        std::int64_t limit;  // the Fortran program's subrecord length
    };
    const Case cases[] = {{XSECT_FORTRAN_RECORDS, gd::max_subrecord_bytes},
                          {XSECT_FORTRAN_RECORDS_SUB16, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        xstest::TempDir dir;
        const std::string vals = dir.file("values.txt"), theirs = dir.file("fortran.bin"),
                          ours = dir.file("ours.bin");
        write_values(vals, plan);
        ASSERT_EQ(run(c.exe, {"write", vals, theirs}), 0);

        // Same bytes as our writer with the same subrecord length.
        {
            SubrecordLimit l(c.limit);
            ASSERT_TRUE(write_plan(ours, plan));
        }
        // Equal bytes mean that record markers, subrecord splits and byte order agree, which
        // reading back alone would not prove.
        EXPECT_EQ(bytes_of(theirs), bytes_of(ours));

        xs::TextBuf<300> msg;
        // fileopen returns a nonzero value on failure, hence ASSERT_FALSE.
        ASSERT_FALSE(gd::fileopen(unit, theirs, "OLD", "READ", msg, "UNFORMATTED"));
        // s has room for three of the sixteen values in its record. The reads after it succeed
        // only if the unread rest of that record is skipped.
        std::vector<double> a(5), m(12), s(3), b(10);
        std::vector<int> k(7), j(3);
        int x = 0;
        EXPECT_EQ(gd::read_array(unit, xs::Vec<double>(a.data(), 5)), 0);
        EXPECT_EQ(gd::read_array(unit, xs::Vec<int>(k.data(), 7)), 0);
        EXPECT_EQ(gd::read_array(unit, xs::Mat<double>(m.data(), 3, 4)), 0);
        EXPECT_EQ(gd::read_array(unit, xs::Vec<double>(s.data(), 3)), 0);  // leading part
        EXPECT_EQ(gd::read_record(unit, nullptr, 0), 0);                  // the empty record
        EXPECT_EQ(gd::read_array(unit, xs::Vec<int>(j.data(), 3)), 0);
        EXPECT_EQ(gd::read_array(unit, xs::Vec<double>(b.data(), 10)), 0);
        // After b the file is used up, so one more read must fail, and the ioerror call that
        // follows must report it.
        EXPECT_NE(gd::read_record(unit, &x, 4), 0);  // past the end
        EXPECT_TRUE(gd::ioerror("read b", msg));
        EXPECT_EQ(gd::close_unit(unit), 0);

        // Exact equality is right here, because the values travelled as bits and were never
        // rounded.
        EXPECT_EQ(a, plan.a);
        EXPECT_EQ(k, plan.k);
        EXPECT_EQ(m, plan.m);
        EXPECT_EQ(s, std::vector<double>(plan.s.begin(), plan.s.begin() + 3));
        EXPECT_EQ(j, plan.j);
        EXPECT_EQ(b, plan.b);

        // A record shorter than the array is a failed read.
        std::vector<double> a6(6);
        // The file is opened anew to stand at record a again. That record has 40 bytes and the
        // array asks for 48.
        ASSERT_FALSE(gd::fileopen(unit, theirs, "OLD", "READ", msg, "UNFORMATTED"));
        EXPECT_NE(gd::read_array(unit, xs::Vec<double>(a6.data(), 6)), 0);
        EXPECT_TRUE(gd::ioerror("read a", msg));
        EXPECT_EQ(gd::close_unit(unit), 0);
    }
}

}  // namespace
