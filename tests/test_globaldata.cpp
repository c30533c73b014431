// Status words and error texts, file opening, the record layout of the
// binary files, and the free layout of numbers in messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "tempdir.hpp"

// Under AddressSanitizer a request that cannot be met must come back as a
// null pointer, as it does from the ordinary allocator.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace gd = globaldatafun;

namespace {

// Shared by all the tests that open a file. Each leaves it closed at the end, and
// TransfersAgainstTheUnitsDirectionFail counts on finding it unconnected.
constexpr int unit = 31;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, lowest first, whatever the host's own byte order: 20 01 00 00 (hex) is 32 +
// 256 = 288. The cast to unsigned char keeps a byte such as F0 from being sign-extended over the
// others, so F0 FF FF FF comes back as -16.
std::int32_t count_at(const std::string& b, std::size_t pos) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(static_cast<unsigned char>(b[pos + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// --- Error texts ------------------------------------------------------------

TEST(ErrorTexts, ZeroStatusBlanksAnyEarlierMessage) {
    xs::TextBuf<300> msg("an earlier message");
    // memoryerror and ioerror take the outcome from these status words, not from an argument, so
    // the test has to set allo_stat or in_stat before each call.
    gd::allo_stat = 0;
    EXPECT_FALSE(gd::memoryerror("V0", msg));
    EXPECT_EQ(msg.view(), blanks(300));
    msg = xs::TextBuf<300>("another");
    gd::in_stat = 0;
    EXPECT_FALSE(gd::ioerror("read optimized mesh", msg));
    EXPECT_EQ(msg.view(), blanks(300));
}

TEST(ErrorTexts, FailedStepGivesPrefixedNamePaddedOrCut) {
    struct Case {
        bool memory;
        std::string name;
        std::size_t len;
        std::string expected;
    };
    const Case cases[] = {
        {true, "V0", 300, "Memory error: allocate V0"},
        {true, "material_matrix", 300, "Memory error: allocate material_matrix"},
        {false, "read optimized mesh", 300, "I/O error: read optimized mesh"},
        {true, "constr", 10, "Memory err"},  // cut at the buffer's length
        {false, "x", 11, "I/O error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<char> buf(c.len, '#');
        xs::Text msg(buf.data(), static_cast<std::int64_t>(buf.size()));
        // One status is failed and the other zero, so a function that looked at the wrong one
        // would return false.
        gd::allo_stat = c.memory ? xs::alloc_failed : 0;
        gd::in_stat = c.memory ? 0 : -1;
        EXPECT_TRUE(c.memory ? gd::memoryerror(c.name, msg) : gd::ioerror(c.name, msg));
        std::string want = c.expected + blanks(c.len - std::min(c.len, c.expected.size()));
        EXPECT_EQ(msg.view(), want.substr(0, c.len));
    }
    // A buffer of no length still reports the failure.
    gd::allo_stat = xs::alloc_failed;
    EXPECT_TRUE(gd::memoryerror("V0", xs::Text(nullptr, 0)));
    gd::allo_stat = 0;
    gd::in_stat = 0;
}

TEST(ErrorTexts, SecondAllocationFailsAndKeepsTheFirstArray) {
    xs::Alloc<double, 2> a;
    ASSERT_EQ(a.allocate(3, 4), 0);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = 10 * i + j;
    xs::TextBuf<300> msg;
    gd::allo_stat = a.allocate(7, 7);
    EXPECT_EQ(gd::allo_stat, 5014);
    EXPECT_TRUE(gd::memoryerror("dhe", msg));
    EXPECT_EQ(msg.trimmed(), "Memory error: allocate dhe");
    ASSERT_EQ(a.extent(1), 3);
    ASSERT_EQ(a.extent(2), 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(a(i, j), 10 * i + j);
    gd::allo_stat = 0;
}

// Arrays of several MB live on storage of their own (huge pages); they
// behave as any other: whole, writable, freed, and the same again after.
TEST(ErrorTexts, LargeArraysAreWholeAndCanBeTakenAgain) {
    // For the doubles these are 4 MiB, 8 MiB plus 24 bytes, and 40,000,008 bytes; b has two ints
    // per index and so takes the same number of bytes. The last two sizes are not whole pages.
    for (const xs::idx n : {xs::idx{1} << 19, (xs::idx{1} << 20) + 3, xs::idx{5'000'001}}) {
        xs::Alloc<double, 1> a;
        xs::Alloc<int, 2> b;
        // The second round allocates the same objects again after deallocate, which would give
        // status 5014 if they still counted as allocated.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(a.allocate(n), 0);
            ASSERT_EQ(b.allocate(n, 2), 0);
            a.fill(0.5);
            b.fill(7);
            a(1) = 1.0;
            a(n) = 2.0;
            b(n, 2) = 9;
            EXPECT_EQ(a(1) + a(n / 2) + a(n), 3.5);
            EXPECT_EQ(b(1, 1) + b(n, 2), 16);
            EXPECT_EQ(a.allocate(3), 5014);  // still allocated
            a.deallocate();
            b.deallocate();
            EXPECT_FALSE(a.allocated());
        }
    }
}

TEST(ErrorTexts, ExhaustedMemoryIsStatus5014NotAnException) {
    xs::Alloc<double, 3> big;
    // More than any address space, and more than the index range.
    EXPECT_EQ(big.allocate(1 << 20, 1 << 20, 1 << 17), 5014);
    EXPECT_FALSE(big.allocated());
    // (2^62 - 1) * 4 is 2^64 - 4, beyond a signed 64-bit index, so the element count itself has to
    // be checked; a product that wrapped would come out as -4.
    EXPECT_EQ(big.allocate(INT64_MAX / 2, 4, 1), 5014);
    EXPECT_FALSE(big.allocated());
    EXPECT_EQ(big.allocate(2, 0, 3), 0);  // an empty array is allocated
    EXPECT_TRUE(big.allocated());
    EXPECT_EQ(big.size(), 0);
}

// --- Opening files ----------------------------------------------------------

TEST(FileOpen, FailureMessagesNameTheFileAsGiven) {
    xstest::TempDir dir;
    const std::string missing = dir.file("missing.opt");
    const std::string nodir = dir.file("no/such/dir/out.v0");
    struct Case {
        std::string name, status, action;
        // The value fileopen should return, not whether the open went wrong: in the last two cases
        // it returns false although in_stat is non-zero, so the two have to be read together.
        bool failed;
        std::string message;
    };
    // Trailing blanks of the name and of the action are dropped, while leading blanks of the name
    // stay and appear in the message. Opening a directory counts as a failure too.
    const Case cases[] = {
        {missing + "   ", "OLD", "READ", true, "Cannot open the file " + missing + " for reading!"},
        {nodir, "REPLACE", "WRITE", true, "Cannot open the file " + nodir + " for writing!"},
        {missing, "OLD", "READWRITE", true,
         "Cannot open the file " + missing + " for reading & writing!"},
        {missing, "OLD", "READ  ", true, "Cannot open the file " + missing + " for reading!"},
        {"  " + missing, "OLD", "READ", true, "Cannot open the file   " + missing + " for reading!"},
        {dir.path, "OLD", "READ", true, "Cannot open the file " + dir.path + " for reading!"},
        // Only the exact upper-case actions have a message.
        {missing, "OLD", "read", false, ""},
        {missing, "OLD", "Write", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.action);
        xs::TextBuf<300> msg("left over");
        EXPECT_EQ(gd::fileopen(unit, c.name, c.status, c.action, msg, "UNFORMATTED"), c.failed);
        EXPECT_NE(gd::in_stat, 0);
        EXPECT_EQ(msg.trimmed(), c.message);
        EXPECT_FALSE(gd::unit_connected(unit));
    }
}

TEST(FileOpen, ReplaceUsesTheTrimmedNameAndBlanksTheMessage) {
    xstest::TempDir dir;
    const std::string name = dir.file("a.v0");
    {
        // The stream is a temporary that closes at the end of the statement, so the old contents
        // are written out before fileopen replaces them.
        std::ofstream(name) << "old contents that must go";
    }
    xs::TextBuf<300> msg("left over");
    // A stale non-zero value shows that a successful open sets in_stat back to zero.
    gd::in_stat = 9;
    ASSERT_FALSE(gd::fileopen(unit, name + "    ", "REPLACE", "WRITE", msg, "UNFORMATTED"));
    EXPECT_EQ(gd::in_stat, 0);
    EXPECT_TRUE(msg.text().is_blank());
    EXPECT_TRUE(gd::unit_connected(unit));
    EXPECT_EQ(gd::close_unit(unit), 0);
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    EXPECT_FALSE(std::filesystem::exists(name + " "));
    EXPECT_EQ(gd::close_unit(unit), 0);  // closing an unconnected unit does nothing
}

TEST(FileOpen, TitleBlockOnAFormattedUnit) {
    xstest::TempDir dir;
    const std::string name = dir.file("title.txt");
    xs::TextBuf<300> msg;
    ASSERT_FALSE(gd::fileopen(unit, name, "REPLACE", "WRITE", msg));
    gd::titleprint(unit, "Section properties ");
    ASSERT_EQ(gd::close_unit(unit), 0);
    EXPECT_EQ(bytes_of(name), "\n Section properties \n " + std::string(56, '=') + "\n\n");
}

TEST(Repeated, ZerosNeverCount) {
    struct Case {
        std::vector<int> list;
        int count;
        bool expected;
    };
    // {4, 0, 4} repeats its 4, while the two zeros of {0, 0, 5} are no repeat. With a count of 1
    // or 0 there is no pair to compare, and a negative number counts like a positive one.
    const Case cases[] = {
        {{0, 0, 5}, 3, false}, {{4, 0, 4}, 3, true}, {{9, 9}, 1, false},  {{9, 9}, 0, false},
        {{1, 2, 3, 1}, 3, false},  // the repeat lies beyond count
        {{1, 2, 3, 1}, 4, true},   {{-2, 0, -2}, 3, true}, {{3, 4, 5, 6, 4}, 5, true},
    };
    for (const auto& c : cases) {
        xs::Vec<const int> v(c.list.data(), static_cast<xs::idx>(c.list.size()));
        EXPECT_EQ(gd::repeated(c.count, v), c.expected) << "count " << c.count;
    }
}

// --- Records ----------------------------------------------------------------

struct Records : ::testing::Test {
    // Members are initialised in the order declared, so dir has to stand before name, whose path
    // is built from it.
    xstest::TempDir dir;
    std::string name = dir.file("records.bin");
    xs::TextBuf<300> msg;
    // The ASSERT inside ends open() alone, not the test that called it: the test is marked as
    // failed but carries on.
    void open(const char* status, const char* action) {
        ASSERT_FALSE(gd::fileopen(unit, name, status, action, msg, "UNFORMATTED")) << msg.trimmed();
    }
    // Runs after a failed assertion as well, so neither an open unit nor a small subrecord limit
    // reaches the next test. Closing a unit the test has already closed does nothing.
    void TearDown() override {
        gd::close_unit(unit);
        gd::set_subrecord_limit_for_testing(gd::max_subrecord_bytes);
        gd::in_stat = 0;
    }
};

TEST_F(Records, OneArrayIsOneCountedRecord) {
    const int nsize = 9;
    std::vector<double> v(static_cast<std::size_t>(nsize) * 4);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.5 * double(i) - 3.0;
    std::vector<int> k{5, -6, 7};
    open("REPLACE", "WRITE");
    ASSERT_EQ(gd::write_array(unit, xs::Mat<const double>(v.data(), nsize, 4)), 0);
    ASSERT_EQ(gd::write_array(unit, xs::Vec<const int>(k.data(), 3)), 0);
    ASSERT_EQ(gd::close_unit(unit), 0);

    const std::string b = bytes_of(name);
    // Each record is its data between two 4-byte counts: 4 + 288 + 4 for the 9x4 doubles and 4 +
    // 12 + 4 for the three ints, 316 bytes in all. The second record's leading count therefore
    // sits at 296 and its data at 300.
    ASSERT_EQ(b.size(), std::size_t(8 + 32 * nsize + 8 + 12));
    EXPECT_EQ(count_at(b, 0), 32 * nsize);
    EXPECT_EQ(std::memcmp(b.data() + 4, v.data(), v.size() * 8), 0);
    EXPECT_EQ(count_at(b, 4 + 32 * nsize), 32 * nsize);
    EXPECT_EQ(count_at(b, 8 + 32 * nsize), 12);
    EXPECT_EQ(std::memcmp(b.data() + 12 + 32 * nsize, k.data(), 12), 0);
    EXPECT_EQ(count_at(b, 24 + 32 * nsize), 12);
}

TEST_F(Records, LongerRecordGivesItsLeadingPartShorterOrMissingOneFails) {
    std::vector<double> r16(16), r4(4);
    for (int i = 0; i < 16; ++i) r16[std::size_t(i)] = i + 1;
    for (int i = 0; i < 4; ++i) r4[std::size_t(i)] = -(i + 1);
    open("REPLACE", "WRITE");
    ASSERT_EQ(gd::write_array(unit, xs::Vec<const double>(r16.data(), 16)), 0);
    ASSERT_EQ(gd::write_array(unit, xs::Vec<const double>(r4.data(), 4)), 0);
    ASSERT_EQ(gd::write_array(unit, xs::Vec<const double>(r16.data(), 16)), 0);
    ASSERT_EQ(gd::close_unit(unit), 0);

    open("OLD", "READ");
    std::vector<double> got(16, 99.0);
    EXPECT_EQ(gd::read_array(unit, xs::Vec<double>(got.data(), 4)), 0);
    EXPECT_EQ(gd::in_stat, 0);
    EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 4), std::vector<double>({1, 2, 3, 4}));
    EXPECT_EQ(got[4], 99.0);
    // The rest of the first record was skipped: the next read gets record 2.
    EXPECT_NE(gd::read_array(unit, xs::Vec<double>(got.data(), 16)), 0);
    EXPECT_NE(gd::in_stat, 0);
    EXPECT_TRUE(gd::ioerror("read V0", msg));
    EXPECT_EQ(msg.trimmed(), "I/O error: read V0");
    // The failed read has used up the short record, so this one gets the third.
    EXPECT_EQ(gd::read_array(unit, xs::Vec<double>(got.data(), 16)), 0);
    EXPECT_EQ(got, r16);
    EXPECT_NE(gd::read_array(unit, xs::Vec<double>(got.data(), 1)), 0);  // past the end
    EXPECT_NE(gd::in_stat, 0);
    EXPECT_EQ(gd::close_unit(unit), 0);
}

TEST_F(Records, TruncatedFileIsAFailedRead) {
    std::vector<int> k(10, 7);
    open("REPLACE", "WRITE");
    ASSERT_EQ(gd::write_array(unit, xs::Vec<const int>(k.data(), 10)), 0);
    ASSERT_EQ(gd::close_unit(unit), 0);
    // The whole file is 4 + 40 + 4 = 48 bytes. 46 cuts into the trailing count, 30 into the data
    // and 2 into the leading count. The cuts go downwards because resize_file would lengthen a
    // shorter file with zeros.
    for (std::uintmax_t cut : {46u, 30u, 2u}) {
        std::filesystem::resize_file(name, cut);
        open("OLD", "READ");
        EXPECT_NE(gd::read_array(unit, xs::Vec<int>(k.data(), 10)), 0) << cut;
        EXPECT_NE(gd::read_array(unit, xs::Vec<int>(k.data(), 1)), 0) << cut;
        EXPECT_EQ(gd::close_unit(unit), 0);
    }
}

// Subrecords: the lead count of every subrecord but the last and the trail
// count of every subrecord but the first are negated.
TEST_F(Records, SubrecordLayoutAndRoundTrip) {
    struct Case {
        std::int64_t limit, bytes;
        std::vector<std::int32_t> sizes;  // data bytes of each subrecord
    };
    const Case cases[] = {
        {16, 40, {16, 16, 8}},
        {16, 32, {16, 16}},     // an exact multiple: no empty tail
        {12, 40, {12, 12, 12, 4}},  // values cut in the middle
        {40, 40, {40}},
        {41, 40, {40}},
        {16, 0, {0}},
        {1, 3, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.bytes));
        std::vector<unsigned char> data(std::size_t(c.bytes)), tail{1, 2, 3, 4};
        // 37 is odd, so the byte values run through all 256 before repeating (11, 48, 85 and so
        // on), and a subrecord put in the wrong place differs from the right one.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(37 * i + 11);
        // The small limit is in force for the first record alone. The tail record and the reads
        // below run with the full limit, so the reader has to find the subrecords from the counts
        // in the file.
        gd::set_subrecord_limit_for_testing(c.limit);
        open("REPLACE", "WRITE");
        ASSERT_EQ(gd::write_record(unit, data.data(), c.bytes), 0);
        gd::set_subrecord_limit_for_testing(gd::max_subrecord_bytes);
        ASSERT_EQ(gd::write_record(unit, tail.data(), 4), 0);
        ASSERT_EQ(gd::close_unit(unit), 0);

        const std::string b = bytes_of(name);
        std::size_t pos = 0, off = 0;
        const std::size_t n = c.sizes.size();
        for (std::size_t s = 0; s < n; ++s) {
            const std::int32_t len = c.sizes[s];
            ASSERT_LE(pos + 8 + std::size_t(len), b.size());
            // With sizes 16, 16, 8 the leading counts are -16, -16, 8 and the trailing ones 16,
            // -16, -8: a negative leading count says that more follows, a negative trailing one
            // that something came before.
            EXPECT_EQ(count_at(b, pos), s + 1 < n ? -len : len) << "lead " << s;
            // An empty vector may give a null data pointer, which memcmp must not get even for
            // zero bytes.
            if (len > 0) {
                EXPECT_EQ(std::memcmp(b.data() + pos + 4, data.data() + off, std::size_t(len)), 0);
            }
            EXPECT_EQ(count_at(b, pos + 4 + std::size_t(len)), s > 0 ? -len : len) << "trail " << s;
            pos += 8 + std::size_t(len);
            off += std::size_t(len);
        }
        EXPECT_EQ(b.size(), pos + 12);  // then the short record, whole

        // Read back whole, then as a leading part that ends inside a
        // subrecord, each followed by the next record.
        for (std::int64_t want : {c.bytes, c.bytes / 2 + 1}) {
            // Zero bytes give a second want of 0/2 + 1 = 1, more than the record holds; that case
            // is tested after the loop. For 40 bytes the second want is 21, which ends 5 bytes
            // into the second piece of 16.
            if (want > c.bytes) continue;
            open("OLD", "READ");
            std::vector<unsigned char> got(std::size_t(c.bytes), 0), t(4, 0);
            EXPECT_EQ(gd::read_record(unit, got.data(), want), 0) << want;
            if (want > 0) {
                EXPECT_EQ(std::memcmp(got.data(), data.data(), std::size_t(want)), 0);
            }
            // The rest of a partly read record, its remaining subrecords included, has to be
            // skipped for this to find the tail.
            EXPECT_EQ(gd::read_record(unit, t.data(), 4), 0);
            EXPECT_EQ(t, tail);
            EXPECT_EQ(gd::close_unit(unit), 0);
        }
        // One byte more than the record holds is a failed read.
        open("OLD", "READ");
        std::vector<unsigned char> got(std::size_t(c.bytes) + 1);
        EXPECT_NE(gd::read_record(unit, got.data(), c.bytes + 1), 0);
        EXPECT_EQ(gd::close_unit(unit), 0);
    }
}

TEST_F(Records, StridedViewsAndOnDemandArraysTravelPacked) {
    // Row 2 of a 3x4 matrix is strided; on disk it is four packed values.
    std::vector<double> m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    xs::Mat<double> mv(m.data(), 3, 4);
    xs::Alloc<int, 2> table;
    ASSERT_EQ(table.allocate(2, 3), 0);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) table(i, j) = 3 * (i - 1) + j;
    open("REPLACE", "WRITE");
    ASSERT_EQ(gd::write_array(unit, mv.row(2)), 0);
    ASSERT_EQ(gd::write_array(unit, table), 0);
    ASSERT_EQ(gd::close_unit(unit), 0);

    const std::string b = bytes_of(name);
    const double row[4] = {2, 5, 8, 11};
    ASSERT_EQ(b.size(), std::size_t(8 + 32 + 8 + 24));
    EXPECT_EQ(std::memcmp(b.data() + 4, row, 32), 0);

    std::vector<double> other(12, 0.0);
    xs::Mat<double> ov(other.data(), 3, 4);
    xs::Alloc<int, 2> back;
    ASSERT_EQ(back.allocate(2, 3), 0);
    open("OLD", "READ");
    // Read back into a different row: rows 1 and 2 must keep their zeros, which they would not if
    // the values were stored one after another.
    ASSERT_EQ(gd::read_array(unit, ov.row(3)), 0);
    ASSERT_EQ(gd::read_array(unit, back), 0);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(ov(3, j), row[j - 1]);
        EXPECT_EQ(ov(1, j), 0.0);
        EXPECT_EQ(ov(2, j), 0.0);
    }
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(back(i, j), table(i, j));
}

TEST_F(Records, TransfersAgainstTheUnitsDirectionFail) {
    int x = 1;
    EXPECT_NE(gd::write_record(unit, &x, 4), 0);  // nothing connected
    EXPECT_NE(gd::read_record(unit, &x, 4), 0);
    open("REPLACE", "WRITE");
    ASSERT_EQ(gd::write_record(unit, &x, 4), 0);
    ASSERT_EQ(gd::close_unit(unit), 0);
    open("OLD", "READ");
    EXPECT_NE(gd::write_record(unit, &x, 4), 0);
    EXPECT_NE(gd::close_unit(unit), 0);  // the failed write is reported again
}

// --- Free layout ------------------------------------------------------------

TEST(FreeLayout, ExamplesAndFieldForms) {
    struct Case {
        std::string got, expected;
    };
    const std::string z16(16, '0');
    // An integer takes 12 characters, right-justified, which leaves INT_MIN one blank. A real
    // takes one blank and the 25 characters of free_real, with 17 significant digits for a
    // non-zero value. From 0.1 up to but not including 1e17 it has no exponent, and five blanks
    // stand where the exponent would. Neighbouring texts join without a gap, but one blank parts a
    // text from a number before it.
    const Case cases[] = {
        {(xs::FreeLayout() << 12).str(), blanks(10) + "12"},
        {(xs::FreeLayout() << -3).str(), blanks(10) + "-3"},
        {(xs::FreeLayout() << 7 << 0.5).str(), blanks(11) + "7" + blanks(2) + "0.5" + z16 + blanks(5)},
        {(xs::FreeLayout() << 1.0).str(), blanks(3) + "1." + z16 + blanks(5)},
        {(xs::FreeLayout() << 0.0).str(), blanks(3) + "0." + z16 + blanks(5)},
        {(xs::FreeLayout() << -0.0).str(), blanks(2) + "-0." + z16 + blanks(5)},
        {(xs::FreeLayout() << INT_MIN).str(), " -2147483648"},
        {(xs::FreeLayout() << 0.1).str(), blanks(2) + "0.10000000000000001" + blanks(5)},
        {(xs::FreeLayout() << std::nextafter(0.1, 0.0)).str(), blanks(3) + "9.9999999999999992E-002"},
        {(xs::FreeLayout() << 1e16).str(), blanks(3) + "10000000000000000." + blanks(5)},
        {(xs::FreeLayout() << std::nextafter(1e17, 0.0)).str(), blanks(3) + "99999999999999984." + blanks(5)},
        {(xs::FreeLayout() << 1e17).str(), blanks(3) + "1.0000000000000000E+017"},
        {(xs::FreeLayout() << -2.5e-300).str(), blanks(2) + "-2.5000000000000000E-300"},
        {(xs::FreeLayout() << 123.456).str(), blanks(3) + "123.45600000000000" + blanks(5)},
        {(xs::FreeLayout() << "ab " << "cd" << 3 << "x").str(), " ab cd" + blanks(11) + "3 x"},
        {std::string((xs::FreeLayout() << "Node" << 5).trimmed()), " Node" + blanks(11) + "5"},
        {std::string((xs::FreeLayout() << 2 << "of").trimmed()), blanks(11) + "2 of"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A host may switch the C locale to one with a decimal comma (toolkits do it
// at start-up); the layout must not follow it.
TEST(FreeLayout, DoesNotFollowTheHostsDecimalComma) {
    // Copied into a string because the text setlocale points to may be overwritten by the later
    // calls.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The destructor also runs when the test is skipped, so the locale does not stay changed for
    // the tests after it. It holds a reference to saved, which is declared first and so destroyed
    // last.
    struct Restore {
        const std::string& name;
        ~Restore() { std::setlocale(LC_NUMERIC, name.c_str()); }
    } restore{saved};
    bool comma = false;
    // Locale names vary by system, and a locale may exist without a decimal comma, so localeconv
    // is asked as well; the first fit stays set for the checks below.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
            comma = true;
            break;
        }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string z16(16, '0');
    EXPECT_EQ((xs::FreeLayout() << 7 << 0.5).str(), blanks(11) + "7" + blanks(2) + "0.5" + z16 + blanks(5));
    EXPECT_EQ(xs::free_real(123.456), blanks(2) + "123.45600000000000" + blanks(5));
    EXPECT_EQ(xs::free_real(-2.5e-300), blanks(1) + "-2.5000000000000000E-300");
    EXPECT_EQ(xs::free_real(1.1102230246251565e-16), blanks(2) + "1.1102230246251565E-016");
}

TEST(FreeLayout, RealFieldsRoundTripAt17Digits) {
    // Whatever the magnitude, the 25 characters read back as the same real,
    // and the form follows the rounded magnitude.
    std::mt19937_64 gen(20240611);
    for (int n = 0; n < 20000; ++n) {
        // Random 64-bit patterns bring exponents of all sizes and both signs; infinities and NaNs
        // are passed over.
        double v = std::bit_cast<double>(gen());
        if (!std::isfinite(v)) continue;
        // Random bit patterns seldom fall between 0.1 and 1e17. Where n is a multiple of 4 the
        // value becomes an integer below 2^53 times a power of two from 2^0 down to 2^-119, which
        // reaches both forms.
        if (n % 4 == 0) v = std::ldexp(static_cast<double>(gen() >> 11), -int(gen() % 120));
        const std::string f = xs::free_real(v);
        ASSERT_EQ(f.size(), 25u) << f;
        const double back = std::strtod(f.c_str(), nullptr);
        // Comparing bits rather than values tells -0.0 from 0.0, which == takes as equal.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << f;
        const bool fixed = f.find('E') == std::string::npos;
        const double a = std::fabs(v);
        // The lower bound is the real nearest to 0.1; the one just below it prints as
        // 9.9999999999999992E-002, so the switch needs no tolerance.
        ASSERT_EQ(fixed, a == 0.0 || (a >= 0.1 && a < 1e17)) << f;
        if (fixed) {
            ASSERT_EQ(f.substr(20), blanks(5)) << f;
        }
    }
}

}  // namespace
