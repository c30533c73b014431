// Mesh preprocessing: renumbering applied in place, the .opt file written and
// read back, and the skyline profile.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "preprocess.hpp"
#include "tempdir.hpp"
#include "text.hpp"

namespace {

namespace id = internaldata;
using Bytes = std::vector<unsigned char>;

// Appends v as four bytes, lowest first. The cast to unsigned keeps the shifts well defined for
// negative values, so -8 comes out as f8 ff ff ff.
void put(Bytes& b, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xff));
}

// One record of 4-byte integers, or the given pieces as subrecords.
Bytes record(const std::vector<int>& v) {
    // The byte count stands on both sides of the data, so six integers give 4 + 24 + 4 = 32 bytes,
    // with 24 in both markers.
    Bytes b;
    put(b, 4 * static_cast<std::int32_t>(v.size()));
    for (int x : v) put(b, x);
    put(b, 4 * static_cast<std::int32_t>(v.size()));
    return b;
}

// A file that cannot be opened yields an empty vector, which then fails the comparison with the
// expected record.
Bytes slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void spit(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The two quadrilaterals (1, 2, 5, 4) and (2, 3, 6, 5); the renumbering
// maps them to (1, 3, 4, 2) and (3, 6, 5, 4).
struct Mesh {
    // The arrays are column-major: element is nelem by 9 with the unused node columns left at 0,
    // and coord holds all first coordinates, then all second ones. Node i carries i, 10 i and 100
    // i, so each node can be recognised after it has moved.
    int nnode = 6, nelem = 2;
    std::vector<int> element;
    std::vector<double> coord, temperature;
    Mesh() {
        const int rows[2][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}};
        element.assign(18, 0);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 4; ++k) element[r + 2 * k] = rows[r][k];
        for (int i = 1; i <= nnode; ++i) {
            coord.push_back(i);
            temperature.push_back(100.0 * i);
        }
        for (int i = 1; i <= nnode; ++i) coord.push_back(10.0 * i);
    }
    // Compares the counts and all three arrays, so one comparison shows whether a call touched the
    // mesh.
    bool operator==(const Mesh&) const = default;
};

// Entry i - 1 is the new number of node i: node 2 becomes 3 and node 3 becomes 6.
const std::vector<int> two_quads_numbering{1, 3, 6, 2, 4, 5};

// The arrays in internaldata are shared and outlive a test, so the fixture supplies constr and
// nsize beforehand and releases whatever is still allocated afterwards.
class Preprocess : public ::testing::Test {
protected:
    xstest::TempDir dir;
    std::string opt = dir.file("section.opt");

    void SetUp() override { set_up_dofs(6); }
    // Frees an array only if it is allocated, so it can also be called in the middle of a test and
    // run again at the end. Unit 31 must be closed by then, whichever way preprocess returned.
    void TearDown() override {
        EXPECT_FALSE(globaldatafun::unit_connected(31));
        for (auto* a : {&id::new_num, &id::skyline})
            if (a->allocated()) a->deallocate();
        if (id::diagonal.allocated()) id::diagonal.deallocate();
        if (id::constr.allocated()) id::constr.deallocate();
    }
    // Numbers three degrees of freedom per node in sequence: node 2 gets 4, 5 and 6, and six nodes
    // make nsize 18.
    void set_up_dofs(int nnode) {
        if (id::constr.allocated()) id::constr.deallocate();
        ASSERT_EQ(id::constr.allocate(nnode, 3), 0);
        for (int i = 1; i <= nnode; ++i)
            for (int k = 1; k <= 3; ++k) id::constr(i, k) = 3 * (i - 1) + k;
        id::nsize = 3 * nnode;
    }
    // Renumbers m in place through the views and returns the message. The text starts as "stale",
    // so an empty result proves that preprocess cleared it. A null last argument selects the path
    // that writes the file, a pointer to 1 the path that reads it.
    std::string run(Mesh& m, std::string_view file, int thermal_flag, bool reuse) {
        xs::TextBuf<300> msg("stale");
        const int flag = 1;
        preprocessmodule::preprocess(file, m.nnode, m.nelem,
                                     xs::Mat<int>(m.element.data(), m.nelem, 9),
                                     xs::Mat<double>(m.coord.data(), m.nnode, 2), thermal_flag,
                                     xs::Vec<double>(m.temperature.data(), m.nnode), msg,
                                     reuse ? &flag : nullptr);
        return std::string(msg.trimmed());
    }
    std::vector<int> new_num() const {
        return std::vector<int>(id::new_num.data(), id::new_num.data() + id::new_num.size());
    }
    // The row of old node i must now be row num[i - 1]. Node 3, for instance, moves to row 6, so
    // its 3 and 30 are found at indices 5 and 11. The offset 6 is the node count of Mesh. Without
    // thermal, temperatures keep their old places; zeros in element stay zero.
    static void expect_renumbered(const Mesh& before, const Mesh& after, const std::vector<int>& num,
                                  bool thermal) {
        for (int i = 1; i <= before.nnode; ++i) {
            const int n = num[i - 1];
            EXPECT_EQ(after.coord[n - 1], before.coord[i - 1]);
            EXPECT_EQ(after.coord[n - 1 + 6], before.coord[i - 1 + 6]);
            EXPECT_EQ(after.temperature[n - 1], thermal ? before.temperature[i - 1]
                                                        : before.temperature[n - 1]);
        }
        for (std::size_t s = 0; s < before.element.size(); ++s)
            EXPECT_EQ(after.element[s], before.element[s] ? num[before.element[s] - 1] : 0);
    }
};

TEST_F(Preprocess, SectionalPathWritesTheFileAndTheProfile) {
    // Temperatures follow the nodes for flag 3 but stay in place for 0 and 1.
    for (int thermal_flag : {3, 0, 1}) {
        SCOPED_TRACE(thermal_flag);
        Mesh m;
        const Mesh before = m;
        ASSERT_EQ(run(m, opt, thermal_flag, false), "");
        EXPECT_EQ(new_num(), two_quads_numbering);
        expect_renumbered(before, m, two_quads_numbering, thermal_flag == 3);
        EXPECT_EQ(slurp(opt), record(two_quads_numbering));

        ASSERT_TRUE(id::skyline.allocated() && id::diagonal.allocated());
        // The renumbered elements hold nodes 1 to 4 and 3 to 6. Nodes 1 to 4 (unknowns 1 to 12)
        // thus reach back to unknown 1, while nodes 5 and 6 reach back to node 3, whose first
        // unknown is 7.
        for (int j = 1; j <= 18; ++j) EXPECT_EQ(id::skyline(j), j <= 12 ? 1 : 7);
        // Twelve full columns hold 1 + 2 + ... + 12 = 78 entries; columns 13 to 18 add 7 + 8 + ...
        // + 12 = 57, which makes 135.
        EXPECT_EQ(id::diagonal(12), 78);
        EXPECT_EQ(id::nlength, 135);
        // The next pass needs new_num, skyline and diagonal free again. TearDown drops constr as
        // well, so it has to be rebuilt.
        TearDown();
        set_up_dofs(6);
    }
}

TEST_F(Preprocess, RecoveryPathReadsTheNumberingBack) {
    Mesh sectional;
    ASSERT_EQ(run(sectional, opt, 3, false), "");
    // An allocated new_num would stop the next call. Freeing the other two lets the checks below
    // show that the recovery path does not create them.
    id::new_num.deallocate();
    id::skyline.deallocate();
    id::diagonal.deallocate();

    Mesh recovery;
    ASSERT_EQ(run(recovery, opt, 3, true), "");
    EXPECT_EQ(new_num(), two_quads_numbering);
    EXPECT_EQ(recovery, sectional);
    EXPECT_FALSE(id::skyline.allocated());
    EXPECT_FALSE(id::diagonal.allocated());
    id::new_num.deallocate();

    // Whatever permutation the file holds is applied, also one split into
    // subrecords.
    const std::vector<int> other{6, 5, 4, 3, 2, 1};
    // A negative leading marker says that another subrecord follows, a negative trailing one that
    // a subrecord precedes. The pieces of 8 and 16 bytes together hold the six integers.
    Bytes split;
    put(split, -8);
    put(split, 6);
    put(split, 5);
    put(split, 8);
    put(split, 16);
    for (int v : {4, 3, 2, 1}) put(split, v);
    put(split, -16);
    for (const Bytes& file : {record(other), split}) {
        spit(opt, file);
        Mesh m;
        ASSERT_EQ(run(m, opt, 3, true), "");
        EXPECT_EQ(new_num(), other);
        expect_renumbered(Mesh(), m, other, true);
        id::new_num.deallocate();
    }
}

TEST_F(Preprocess, BadFileIsRejectedBeforeTheMeshIsTouched) {
    Bytes cut = record(two_quads_numbering);
    // Leaves half of the trailing marker, 30 of 32 bytes.
    cut.resize(cut.size() - 2);
    Bytes lying = record({1, 3, 6, 2, 4});  // counts say 24 bytes, data holds 20
    // Changes the low byte of the leading marker from 20 to 24. Reading 24 bytes would take the
    // trailing marker as a sixth number.
    lying[0] = 24;
    // The six numbers and two bytes more: no whole number of integers.
    Bytes ragged;
    put(ragged, 26);
    for (int v : two_quads_numbering) put(ragged, v);
    ragged.push_back(0);
    ragged.push_back(0);
    put(ragged, 26);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The last four cases have the right length but are no permutation of 1 to 6.
    const Case cases[] = {
        {"short", record({1, 3, 6, 2, 4})},
        {"long", record({1, 3, 6, 2, 4, 5, 1})},
        {"truncated", cut},
        {"lying count", lying},
        {"ragged", ragged},
        {"empty", {}},
        {"zero", record({1, 3, 0, 2, 4, 5})},
        {"too large", record({1, 3, 7, 2, 4, 5})},
        {"negative", record({1, 3, -6, 2, 4, 5})},
        {"repeated", record({1, 3, 6, 2, 4, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(opt, c.bytes);
        Mesh m;
        EXPECT_EQ(run(m, opt, 3, true), "I/O error: read optimized mesh");
        EXPECT_EQ(m, Mesh());
        EXPECT_FALSE(globaldatafun::unit_connected(31));
        EXPECT_FALSE(id::skyline.allocated());
        id::new_num.deallocate();
    }

    // A file that is not there gets its own message, distinct from that for unusable contents.
    std::filesystem::remove(opt);
    Mesh m;
    EXPECT_EQ(run(m, opt, 3, true), "Cannot open the file " + opt + " for reading!");
    EXPECT_EQ(m, Mesh());
}

// The numbering is already in new_num when writing fails, but the mesh must still be the original:
// it may be renumbered only once the file is written.
TEST_F(Preprocess, FailuresOfTheSectionalPath) {
    struct Case {
        const char* what;
        std::string file;
        std::string msg;
    };
    std::vector<Case> cases{
        {"no directory", dir.file("none/section.opt"),
         "Cannot open the file " + dir.file("none/section.opt") + " for writing!"},
    };
    if (std::filesystem::exists("/dev/full"))  // every write fails there
        cases.push_back({"device full", "/dev/full", "I/O error: write optimized mesh"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m;
        EXPECT_EQ(run(m, c.file, 0, false), c.msg);
        EXPECT_EQ(new_num(), two_quads_numbering);
        EXPECT_EQ(m, Mesh());
        EXPECT_FALSE(id::skyline.allocated());
        EXPECT_FALSE(id::diagonal.allocated());
        id::new_num.deallocate();
    }

    // Two separate triangles: no file, nothing renumbered.
    Mesh m;
    m.element.assign(18, 0);
    // Rows (1, 2, 3) and (4, 5, 6) share no node, so no numbering can link them.
    for (int k = 0; k < 3; ++k) {
        m.element[2 * k] = 1 + k;
        m.element[1 + 2 * k] = 4 + k;
    }
    const Mesh before = m;
    EXPECT_EQ(run(m, opt, 3, false), "There are unconnected nodes in the mesh");
    EXPECT_EQ(m, before);
    EXPECT_FALSE(std::filesystem::exists(opt));
}

TEST_F(Preprocess, SharedArraysStillAllocated) {
    // new_num: nothing happens and its contents stay.
    ASSERT_EQ(id::new_num.allocate(2), 0);
    id::new_num(1) = 42;
    Mesh m;
    EXPECT_EQ(run(m, opt, 3, false), "Memory error: allocate new_num");
    EXPECT_EQ(m, Mesh());
    EXPECT_EQ(id::new_num(1), 42);
    EXPECT_FALSE(std::filesystem::exists(opt));
    id::new_num.deallocate();

    // skyline or diagonal: the file is written and the mesh renumbered, and
    // neither array is left allocated.
    for (const char* name : {"skyline", "diagonal"}) {
        SCOPED_TRACE(name);
        // Occupying one array makes its allocation fail. Both must be free afterwards, including
        // the one allocated here.
        if (std::string(name) == "skyline") ASSERT_EQ(id::skyline.allocate(1), 0);
        else ASSERT_EQ(id::diagonal.allocate(1), 0);
        Mesh k;
        EXPECT_EQ(run(k, opt, 3, false), std::string("Memory error: allocate ") + name);
        expect_renumbered(Mesh(), k, two_quads_numbering, true);
        EXPECT_EQ(slurp(opt), record(two_quads_numbering));
        EXPECT_FALSE(id::skyline.allocated());
        EXPECT_FALSE(id::diagonal.allocated());
        id::new_num.deallocate();
        // Removed so that the next pass has to write the file itself.
        std::filesystem::remove(opt);
    }
}

TEST_F(Preprocess, LongFileNameIsUsedWhole) {
    std::string path = dir.path;
    for (int i = 0; i < 4; ++i) {
        // Four levels of 91 characters exceed 300 in total, while each single name stays short
        // enough for common file systems.
        path += "/" + std::string(90, static_cast<char>('a' + i));
        std::filesystem::create_directory(path);
    }
    path += "/section.opt";
    ASSERT_GT(path.size(), 300u);
    Mesh m;
    // The trailing blanks are not part of the name: the file is found under path without them.
    ASSERT_EQ(run(m, path + "   ", 0, false), "");
    EXPECT_EQ(slurp(path), record(two_quads_numbering));
    id::new_num.deallocate();
    id::skyline.deallocate();
    id::diagonal.deallocate();

    Mesh r;
    ASSERT_EQ(run(r, path, 0, true), "");
    EXPECT_EQ(r, m);
}

}  // namespace
