// Every work array of the renumbering and the preprocessing, made to fail in
// turn: each failure is reported (or, without a message argument, leaves the
// outputs alone), nothing leaks and no file stays open.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "preprocess.hpp"
#include "sloan.hpp"
#include "tempdir.hpp"
#include "text.hpp"

// The library obtains its on-demand arrays through the nothrow array form;
// this replacement fails the armed one.
namespace {
// Which array request to refuse, counted from 1. The count in seen moves only while this is
// positive, because the && in the operator stops at the first test.
int fail_at = 0;  // 0: never
int seen = 0;
}  // namespace

// Replaces the global nothrow array form for the whole test program. The plain throwing forms stay
// as they are, so the vectors and strings of the tests are not counted.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    // Tests for equality, so exactly one request fails and the later ones succeed while still
    // being counted.
    if (fail_at > 0 && ++seen == fail_at) return nullptr;
    try {
        // Goes through the ordinary array form so that the usual delete[] matches; its exception
        // must be caught, since one leaving a noexcept function ends the program.
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

namespace id = internaldata;

// Runs f with the k-th array allocation failing; false once f made fewer
// than k allocations (so nothing failed).
template <class F>
bool with_failure(int k, F&& f) {
    fail_at = k;
    seen = 0;
    f();
    // If f makes 10 requests, k = 10 gives true, while k = 11 stops at seen = 10 and gives false,
    // which ends the callers' loops.
    const bool failed = seen >= k;
    fail_at = 0;
    return failed;
}

const std::string prefix = "Memory error: allocate ";

std::string name_in(const std::string& msg) {
    // With start position 0, rfind can match only at the front. Any other text comes back wrapped,
    // so it shows up as an unexpected name in the set comparison.
    return msg.rfind(prefix, 0) == 0 ? msg.substr(prefix.size()) : "(not a memory message: " + msg + ")";
}

// Connectivity of two four-node elements sharing nodes 2 and 5, stored by columns in a 2 x 9
// array: the third corner of the second element, node 6, sits at t[1 + 2 * 2]. Slots 5 to 9 stay
// 0, meaning no node.
std::vector<int> two_quads() {
    std::vector<int> t(18, 0);
    const int rows[2][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) t[r + 2 * k] = rows[r][k];
    return t;
}

TEST(AllocationFailure, Renumbering) {
    const std::vector<int> t = two_quads();
    std::set<std::string> names;
    int k = 1;
    for (;; ++k) {
        // No node can have number -7, so an output that was touched before the failure is noticed.
        std::vector<int> new_num(6, -7);
        int profile = 0;
        xs::TextBuf<300> msg;
        const bool failed = with_failure(k, [&] {
            sloan::optimizemesh(6, 2, 9, xs::Mat<const int>(t.data(), 2, 9),
                                xs::Vec<int>(new_num.data(), 6), profile, msg);
        });
        if (!failed) {
            EXPECT_TRUE(msg.trimmed().empty());
            // The run without a failure comes last, so it also shows that the earlier failed calls
            // left nothing behind that changes the numbering.
            EXPECT_EQ(new_num, (std::vector<int>{1, 3, 6, 2, 4, 5}));
            break;
        }
        SCOPED_TRACE(k);
        EXPECT_EQ(new_num, std::vector<int>(6, -7));
        names.insert(name_in(std::string(msg.trimmed())));
    }
    // A set, so several requests under one name count once. An array added to the renumbering
    // under a new name has to be added here.
    EXPECT_EQ(names, (std::set<std::string>{"bucket", "neighbour_count", "adjacency_start",
                                            "adjacency", "degree", "level_list", "mask",
                                            "priority", "level_start", "last_level"}));
}

TEST(AllocationFailure, StandAloneStepsLeaveTheirOutputs) {
    // Path 1 - 2 - 3.
    const int n = 3, len = 4;
    // Lists are 1-based: the neighbours of node i are entries xadj(i) to xadj(i+1) - 1. Node 2 has
    // entries 2 and 3, that is nodes 1 and 3.
    const int adj[] = {2, 1, 3, 2}, xadj[] = {1, 2, 4, 5};
    for (int k = 1; k <= 2; ++k) {
        std::vector<int> mask(3, 0), ls(3, -1);
        int start = 2, size = -1;
        // Also asserts that the call makes at least k requests; otherwise the unchanged outputs
        // would prove nothing.
        ASSERT_TRUE(with_failure(k, [&] {
            diamtr_(&n, &len, adj, xadj, mask.data(), ls.data(), &start, &size);
        }));
        EXPECT_EQ(start, 2);
        EXPECT_EQ(size, -1);
        EXPECT_EQ(mask, std::vector<int>(3, 0));
        EXPECT_EQ(ls, std::vector<int>(3, -1));
    }
    std::vector<int> status{2, 1, 0}, queue{1, 2, 3};
    int size = 3, start = 1, last = 0;
    ASSERT_TRUE(with_failure(1, [&] {
        number_(&n, &size, &start, &last, &len, adj, xadj, status.data(), queue.data());
    }));
    EXPECT_EQ(last, 0);
    EXPECT_EQ(status, (std::vector<int>{2, 1, 0}));
}

class AllocationFailurePreprocess : public ::testing::Test {
protected:
    xstest::TempDir dir;
    std::string opt = dir.file("section.opt");
    void SetUp() override {
        ASSERT_EQ(id::constr.allocate(6, 3), 0);
        // Node i gets the numbers 3i - 2 to 3i, so node 6 ends at 18, the value of nsize.
        for (int i = 1; i <= 6; ++i)
            for (int c = 1; c <= 3; ++c) id::constr(i, c) = 3 * (i - 1) + c;
        id::nsize = 18;
    }
    void TearDown() override { id::constr.deallocate(); }
    // A failed call may have obtained only some of the shared arrays, hence the test before each
    // release.
    static void free_shared() {
        if (id::new_num.allocated()) id::new_num.deallocate();
        if (id::skyline.allocated()) id::skyline.deallocate();
        if (id::diagonal.allocated()) id::diagonal.deallocate();
    }

    // Fails each allocation of one call in turn; returns the names reported.
    std::set<std::string> sweep(bool reuse) {
        std::set<std::string> names;
        for (int k = 1;; ++k) {
            // Built afresh on each turn, because a successful call overwrites these arrays in
            // place.
            std::vector<int> element = two_quads();
            std::vector<double> coord{1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60};
            std::vector<double> temp{1, 2, 3, 4, 5, 6};
            const std::vector<int> element0 = element;
            const std::vector<double> coord0 = coord, temp0 = temp;
            xs::TextBuf<300> msg;
            const int flag = 1;
            const bool failed = with_failure(k, [&] {
                preprocessmodule::preprocess(opt, 6, 2, xs::Mat<int>(element.data(), 2, 9),
                                             xs::Mat<double>(coord.data(), 6, 2), 3,
                                             xs::Vec<double>(temp.data(), 6), msg,
                                             reuse ? &flag : nullptr);
            });
            EXPECT_FALSE(globaldatafun::unit_connected(31));
            if (!failed) {
                EXPECT_TRUE(msg.trimmed().empty()) << msg.trimmed();
                // The renumbering must really change the connectivity, or the comparisons with
                // element0 below could not detect a partial update.
                EXPECT_NE(element, element0);
                free_shared();
                return names;
            }
            SCOPED_TRACE(k);
            const std::string name = name_in(std::string(msg.trimmed()));
            names.insert(name);
            EXPECT_FALSE(id::skyline.allocated());
            EXPECT_FALSE(id::diagonal.allocated());
            // For these two names the mesh arrays may already be renumbered, so their contents are
            // checked only for the other failures.
            if (name != "skyline" && name != "diagonal") {
                EXPECT_EQ(element, element0);
                EXPECT_EQ(coord, coord0);
                EXPECT_EQ(temp, temp0);
            }
            free_shared();
        }
    }
};

TEST_F(AllocationFailurePreprocess, SectionalAndRecoveryPaths) {
    // Keep this sweep first: the second one is given the same opt path, after a call that ran to
    // the end.
    const std::set<std::string> sectional = sweep(false);
    for (const char* n : {"new_num", "coord_copy", "temp_copy", "bucket", "skyline", "diagonal"})
        EXPECT_EQ(sectional.count(n), 1u) << n;
    EXPECT_EQ(sweep(true),
              (std::set<std::string>{"new_num", "coord_copy", "temp_copy", "opt_record"}));
}

}  // namespace
