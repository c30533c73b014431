// Status words, error texts, file units and the record layout of the
// library's binary files, and the free layout of numbers in messages.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "array.hpp"
#include "text.hpp"

namespace globaldatafun {

extern int in_stat;       // last file opening or record read: 0 = success
extern int allo_stat;     // last allocation: 0 = done, 5014 = not done
extern int damping_flag;  // once 1, stays 1 for the process

// Each blanks errmsg, then reports the failure of the last step (if any).
bool memoryerror(std::string_view array_name, xs::Text errmsg);
bool ioerror(std::string_view io_step, xs::Text errmsg);
bool fileopen(int unit, std::string_view file_name, std::string_view status,
              std::string_view action, xs::Text errmsg,
              std::optional<std::string_view> form = std::nullopt);

bool repeated(int count, xs::Vec<const int> list);
void titleprint(int unit, std::string_view title);

// --- File units -----------------------------------------------------------
// A unit stays connected from fileopen() to close_unit(). Every function
// returns 0 on success, nonzero on failure.

// One record of raw bytes (split into subrecords when too long).
int write_record(int unit, const void* data, std::int64_t bytes);
// Reads the leading `bytes` of the next record and moves past the rest;
// fails on a shorter record or at the end of the file. Also leaves its
// result in in_stat, as a read does.
int read_record(int unit, void* data, std::int64_t bytes);
// Reads the next record, which must hold exactly `bytes` (a record of
// another length is a failed read and is left unread). Leaves its result in
// in_stat.
int read_record_exact(int unit, void* data, std::int64_t bytes);
// The data length of the next record (its subrecords joined), leaving the
// unit where it was; fails at the end of the file or on a damaged record.
// Leaves in_stat alone.
int record_length(int unit, std::int64_t& bytes);
// One line of a formatted unit.
int write_line(int unit, std::string_view line);
// Closes and keeps the file; reports a failed flush or close. Closing a unit
// that is not connected does nothing and succeeds.
int close_unit(int unit);
bool unit_connected(int unit);

// The length and hash of a unit's file, from the bytes that went through the
// unit since it was opened. False (d untouched) unless those bytes are the
// whole file in order: written from its start, or read to its end without a
// record partly skipped.
struct FileDigest {
    std::int64_t bytes = -1;
    std::uint64_t hash = 0;
    bool operator==(const FileDigest&) const = default;
};
bool unit_digest(int unit, FileDigest& d);

template <class T, int R>
void copy_out(xs::View<const T, R> a, T* out) {
    if constexpr (R == 1) {
        for (xs::idx i = 1; i <= a.extent(1); ++i) *out++ = a(i);
    } else if constexpr (R == 2) {
        for (xs::idx j = 1; j <= a.extent(2); ++j)
            for (xs::idx i = 1; i <= a.extent(1); ++i) *out++ = a(i, j);
    } else {
        for (xs::idx k = 1; k <= a.extent(3); ++k)
            for (xs::idx j = 1; j <= a.extent(2); ++j)
                for (xs::idx i = 1; i <= a.extent(1); ++i) *out++ = a(i, j, k);
    }
}

template <class T, int R>
void copy_in(const T* in, xs::View<T, R> a) {
    if constexpr (R == 1) {
        for (xs::idx i = 1; i <= a.extent(1); ++i) a(i) = *in++;
    } else if constexpr (R == 2) {
        for (xs::idx j = 1; j <= a.extent(2); ++j)
            for (xs::idx i = 1; i <= a.extent(1); ++i) a(i, j) = *in++;
    } else {
        for (xs::idx k = 1; k <= a.extent(3); ++k)
            for (xs::idx j = 1; j <= a.extent(2); ++j)
                for (xs::idx i = 1; i <= a.extent(1); ++i) a(i, j, k) = *in++;
    }
}

// One whole array per record, in column-major order. A strided view goes
// through a packed copy; failing to get one is a failed write or read.
template <class T, int R>
int write_array(int unit, xs::View<const T, R> a) {
    const std::int64_t bytes = a.size() * static_cast<std::int64_t>(sizeof(T));
    if (a.contiguous()) return write_record(unit, a.data(), bytes);
    std::unique_ptr<T[]> tmp(new (std::nothrow) T[static_cast<std::size_t>(a.size())]);
    if (!tmp) return 1;
    copy_out(a, tmp.get());
    return write_record(unit, tmp.get(), bytes);
}
template <class T, int R>
int write_array(int unit, xs::View<T, R> a) {
    return write_array(unit, xs::View<const T, R>(a));
}
template <class T, int R>
int write_array(int unit, const xs::Alloc<T, R>& a) {
    return write_array(unit, xs::View<const T, R>(a));
}
template <class T, int R>
int read_array(int unit, xs::View<T, R> a) {
    const std::int64_t bytes = a.size() * static_cast<std::int64_t>(sizeof(T));
    if (a.contiguous()) return read_record(unit, a.data(), bytes);
    std::unique_ptr<T[]> tmp(new (std::nothrow) T[static_cast<std::size_t>(a.size())]);
    if (!tmp) return in_stat = 1;
    const int rc = read_record(unit, tmp.get(), bytes);
    if (rc == 0) copy_in(static_cast<const T*>(tmp.get()), a);
    return rc;
}
template <class T, int R>
int read_array(int unit, const xs::Alloc<T, R>& a) {
    return read_array(unit, a.view());
}

// Largest data length of one subrecord; lowered only by tests.
inline constexpr std::int64_t max_subrecord_bytes = 2147483639;
void set_subrecord_limit_for_testing(std::int64_t bytes);

}  // namespace globaldatafun

namespace xs {

// Builds a text in the free layout of list-directed output: one leading
// blank, a blank between items (none between two adjacent texts), integers
// in 11 columns, 8-byte reals in 25 columns with 17 significant digits.
class FreeLayout {
public:
    FreeLayout& operator<<(int v);
    FreeLayout& operator<<(double v);
    FreeLayout& operator<<(std::string_view text);
    FreeLayout& operator<<(const char* text) { return *this << std::string_view(text); }
    FreeLayout& operator<<(const std::string& text) { return *this << std::string_view(text); }
    FreeLayout& operator<<(Text text) { return *this << text.view(); }  // whole buffer
    const std::string& str() const { return s_; }
    std::string_view trimmed() const { return Text::trim_right(s_); }

private:
    void separate(bool is_text);
    std::string s_ = " ";
    bool first_ = true;
    bool last_text_ = false;
};

// errmsg = head + the integer n in the free layout (trailing blanks removed)
// + tail. A number alone fits a short string's own storage, so this builds
// a message without the heap.
void assign_numbered(Text errmsg, std::string_view head, int n, std::string_view tail);

std::string free_int(int v);      // the 11-column field
std::string free_real(double v);  // the 25-column field

}  // namespace xs
