#include "sloan.hpp"

#include <climits>
#include <cstdint>
#include <string_view>

#include "GlobalDataFun.hpp"

namespace sloan {

namespace {

// The free layout of the message, put together from pieces: a number alone
// in the free layout is a blank and its 11-character field, short enough to
// need no heap, so this path cannot throw whatever memory is left.
void distorted_message(xs::Text errmsg, int node, int limit) {
    xs::FreeLayout n, l;
    n << node;
    l << limit;
    errmsg.assign_cat({" ", "The mesh is too distorted! Node ", n.str(), " ",
                       "connects with more than", l.str(), " ",
                       " nodes. If you really want to use this mesh, please let the author know."});
}

}  // namespace

void optimizemesh(int nnode, int nelem, int nslot, xs::Mat<const int> element,
                  xs::Vec<int> new_num, int& profile, xs::Text errmsg) {
    (void)nelem;  // the table carries its own row count
    const auto failed = [&](int status, const char* name) {
        globaldatafun::allo_stat = status;
        if (status == 0) return false;
        globaldatafun::memoryerror(name, errmsg);
        return true;
    };
    const int nn = nnode < 0 ? 0 : nnode;
    const int limit = nslot > 0 ? nslot * nslot : 0;
    const xs::idx nrow = element.extent(1);
    const xs::idx ncol = element.extent(2) < nslot ? element.extent(2) : nslot;

    // Neighbours first go to a bucket per node, as long as the other slots
    // of the node's rows (so every node's list fits) but never longer than
    // the limit, which a full bucket then reports.
    xs::Alloc<int, 1> bucket, count;
    xs::Alloc<xs::idx, 1> first;
    if (failed(count.allocate(nn), "neighbour_count")) return;
    if (failed(first.allocate(nn + static_cast<xs::idx>(1)), "bucket")) return;
    count.fill(0);
    int* cnt = count.data();
    for (xs::idx r = 1; r <= nrow; ++r) {
        int used = 0;
        for (xs::idx i = 1; i <= ncol; ++i) used += element(r, i) != 0;
        for (xs::idx i = 1; i <= ncol; ++i) {
            if (element(r, i) == 0) continue;
            int& room = cnt[element(r, i) - 1];
            room = room < limit - (used - 1) ? room + used - 1 : limit;
        }
    }
    xs::idx* at = first.data();
    at[0] = 0;
    for (int i = 0; i < nn; ++i) at[i + 1] = at[i] + cnt[i];
    if (failed(bucket.allocate(at[nn]), "bucket")) return;
    count.fill(0);
    int* nb = bucket.data();

    // Whether b is already in a's list: a's list is stamped once for all the
    // nodes after a in the row, not searched for each of them.
    xs::Alloc<unsigned, 1> stamps;
    if (failed(stamps.allocate(nn), "bucket")) return;
    stamps.fill(0);
    unsigned* seen = stamps.data();
    unsigned stamp = 0;
    for (xs::idx r = 1; r <= nrow; ++r) {
        for (xs::idx i = 1; i < ncol; ++i) {
            const int a = element(r, i);
            if (a == 0) continue;
            if (++stamp == 0) {  // wrapped: no old stamp may match
                stamps.fill(0);
                stamp = 1;
            }
            const int* la = nb + at[a - 1];
            for (int k = 0; k < cnt[a - 1]; ++k) seen[la[k] - 1] = stamp;
            for (xs::idx j = i + 1; j <= ncol; ++j) {
                const int b = element(r, j);
                if (b == 0 || b == a || seen[b - 1] == stamp) continue;
                if (cnt[a - 1] == limit || cnt[b - 1] == limit) {
                    distorted_message(errmsg, cnt[b - 1] == limit ? b : a, limit);
                    return;
                }
                seen[b - 1] = stamp;
                nb[at[a - 1] + cnt[a - 1]++] = b;
                nb[at[b - 1] + cnt[b - 1]++] = a;
            }
        }
    }
    stamps.deallocate();

    xs::idx total = 0;
    for (int i = 0; i < nn; ++i) total += cnt[i];
    xs::Alloc<int, 1> xadj, adj;
    if (failed(xadj.allocate(nn + static_cast<xs::idx>(1)), "adjacency_start")) return;
    // Packed positions are 4-byte integers.
    if (failed(total >= INT_MAX ? xs::alloc_failed : adj.allocate(total), "adjacency")) return;
    int* pa = adj.data();
    int* px = xadj.data();
    px[0] = 1;
    for (int i = 1; i <= nn; ++i) {
        const int* li = nb + at[i - 1];
        for (int k = 0; k < cnt[i - 1]; ++k) pa[px[i - 1] - 1 + k] = li[k];
        px[i] = px[i - 1] + cnt[i - 1];
    }
    bucket.deallocate();
    first.deallocate();
    count.deallocate();

    XS_BOUNDS(nn == 0 || (new_num.contiguous() && new_num.extent(1) >= nn));
    const int adjacency_length = px[nn] - 1;
    label_(&nnode, &adjacency_length, pa, px, new_num.data(), &profile, errmsg.data(),
           static_cast<std::int64_t>(errmsg.size()));
}

}  // namespace sloan
