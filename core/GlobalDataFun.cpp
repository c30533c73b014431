/*
 * Keeps open files in a table keyed by unit number, moves length-framed binary records and text
 * lines through them, and formats numbers at fixed widths. fileopen enters a stream in the table,
 * the transfer functions look it up there, and close_unit removes it and reports any write failure
 * remembered along the way. Records carry a running digest, which unit_digest gives out only if it
 * covers the whole file. The table and the status variables are plain shared state without a lock,
 * so callers on several threads must serialize their calls.
 */
#include "GlobalDataFun.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "hash.hpp"

namespace globaldatafun {

// Zero means success. fileopen, read_record and read_record_exact set it, and ioerror turns it
// into a message; write_record, write_line, record_length and close_unit only return their code.
int in_stat = 0;
int allo_stat = 0;
int damping_flag = 0;

namespace {

// Payload bytes per subrecord when writing. Reading takes the lengths from the counts in the file,
// so files written under another limit still read.
std::int64_t subrecord_limit = max_subrecord_bytes;

struct Unit {
    std::FILE* f = nullptr;
    bool formatted = true;
    bool failed = false;  // a write on it failed
    int last = 0;         // last transfer: 0 none, 1 read, 2 write
    xs::Hash64 digest;    // of every byte transferred, in order
    // Stays false until the unit is opened again, since the digest can no longer match the file
    // once bytes were passed over.
    bool in_order = true; // no byte skipped
};

// A stream that switches between reading and writing must be repositioned
// in between (C streams require it).
void direction(Unit& u, int op) {
    if (u.last != 0 && u.last != op) std::fseek(u.f, 0, SEEK_CUR);
    u.last = op;
}

// Built on first use. Map nodes do not move, so a pointer from find_unit stays valid while other
// units open and close, until its own unit is closed.
std::map<int, Unit>& units() {
    static std::map<int, Unit> u;
    return u;
}

Unit* find_unit(int unit) {
    auto it = units().find(unit);
    return it == units().end() ? nullptr : &it->second;
}

std::string upper_trimmed(std::string_view s) {
    s = xs::Text::trim_right(s);
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    std::string r(s.substr(b));
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

// A directory opens as a stream here but is no file to read or write.
bool is_directory(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Least significant byte first whatever the host's byte order: 258 is written as 02 01 00 00. The
// digest takes the bytes even if the write fails; write_record then marks the unit failed, which
// blocks unit_digest.
int put_count(std::FILE* f, std::int32_t n, xs::Hash64& digest) {
    unsigned char b[4];
    const auto u = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
    digest.update(b, 4);
    return std::fwrite(b, 1, 4, f) == 4 ? 0 : 1;
}

// A count that is only looked at (digest null) leaves the digest alone.
int get_count(std::FILE* f, std::int32_t& n, xs::Hash64* digest = nullptr) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return 1;
    if (digest) digest->update(b, 4);
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    n = static_cast<std::int32_t>(u);
    return 0;
}

}  // namespace

// A value outside 1 to max_subrecord_bytes restores the maximum.
void set_subrecord_limit_for_testing(std::int64_t bytes) {
    subrecord_limit = (bytes <= 0 || bytes > max_subrecord_bytes) ? max_subrecord_bytes : bytes;
}

bool memoryerror(std::string_view array_name, xs::Text errmsg) {
    errmsg.blank();
    if (allo_stat == 0) return false;
    errmsg.assign_cat("Memory error: allocate ", array_name);
    return true;
}

bool ioerror(std::string_view io_step, xs::Text errmsg) {
    errmsg.blank();
    if (in_stat == 0) return false;
    errmsg.assign_cat("I/O error: ", io_step);
    return true;
}

// On failure in_stat tells the cause: 1 empty name, 2 OLD file missing, 3 NEW file present, 4 NEW
// file asked for reading, 5 fopen refused, 6 an exception, 7 a directory.
bool fileopen(int unit, std::string_view file_name, std::string_view status,
              std::string_view action, xs::Text errmsg,
              std::optional<std::string_view> form) {
    errmsg.blank();
    in_stat = 0;

    // Opening a connected unit disconnects its old file first.
    if (find_unit(unit)) close_unit(unit);

    const std::string_view name = xs::Text::trim_right(file_name);
    try {
        const std::string path(name);
        const std::string st = upper_trimmed(status);
        const std::string act = upper_trimmed(action);
        const bool formatted = !form || upper_trimmed(*form) != "UNFORMATTED";

        // "r+b" keeps the contents and needs an existing file, while "w+b" creates the file or
        // empties it. Except for reading an existing file, the stream can go both ways whatever
        // the action says.
        const char* mode = nullptr;
        if (path.empty()) {
            in_stat = 1;
        } else if (is_directory(path)) {
            in_stat = 7;
        } else if (st == "OLD") {
            if (!exists(path)) in_stat = 2;
            else mode = act == "READ" ? "rb" : "r+b";
        } else if (st == "NEW") {
            if (exists(path)) in_stat = 3;
            else if (act == "READ") in_stat = 4;  // nothing to read
            else mode = "w+b";
        } else if (st == "REPLACE") {
            mode = "w+b";
        } else {  // UNKNOWN and anything else: use the file, create it if missing
            mode = exists(path) ? (act == "READ" ? "rb" : "r+b") : "w+b";
        }
        if (in_stat == 0) {
            std::FILE* f = std::fopen(path.c_str(), mode);
            if (!f) {
                in_stat = 5;
            } else {
                // Inserting into the table may throw after the stream is open; the handler closes
                // the stream, which nothing else would own.
                try {
                    units()[unit] = Unit{f, formatted, false, 0, {}, true};
                } catch (...) {
                    std::fclose(f);
                    in_stat = 6;
                }
            }
        }
    } catch (...) {
        in_stat = 6;
    }
    if (in_stat == 0) return false;

    const std::string_view how = xs::Text::trim_right(action);
    std::string_view ending;
    if (how == "READ") ending = " for reading!";
    else if (how == "WRITE") ending = " for writing!";
    else if (how == "READWRITE") ending = " for reading & writing!";
    if (!ending.empty()) errmsg.assign_cat("Cannot open the file ", name, ending);
    return !errmsg.is_blank();
}

// Compares the first count entries pairwise and ignores zeros: 3 0 0 3 is repeated, 0 0 5 is not.
// A count below 2 gives false.
bool repeated(int count, xs::Vec<const int> list) {
    for (int i = 1; i <= count - 1; ++i) {
        if (list(i) == 0) continue;
        for (int j = i + 1; j <= count; ++j)
            if (list(i) == list(j)) return true;
    }
    return false;
}

void titleprint(int unit, std::string_view title) {
    try {
        write_line(unit, "");
        write_line(unit, " " + std::string(title));
        write_line(unit, " " + std::string(56, '='));
        write_line(unit, "");
    } catch (...) {
        // Building the strings may throw. The failure is kept on the unit, so that close_unit
        // reports it.
        if (Unit* u = find_unit(unit)) u->failed = true;
    }
}

// Splits the data into subrecords, each between two counts. A negative leading count says another
// subrecord follows, a negative trailing count that one came before. With a limit of 4, 10 bytes
// get leading counts -4, -4, 2 and trailing counts 4, -4, -2.
int write_record(int unit, const void* data, std::int64_t bytes) {
    Unit* u = find_unit(unit);
    if (!u || !u->f || bytes < 0) return 1;
    direction(*u, 2);
    const auto* p = static_cast<const unsigned char*>(data);
    std::int64_t left = bytes;
    bool first = true;
    int rc = 0;
    // The body runs once even for zero bytes, so an empty record is still written, as two zero
    // counts.
    do {
        const std::int64_t n = left > subrecord_limit ? subrecord_limit : left;
        const bool last = (left - n) == 0;
        const auto c = static_cast<std::int32_t>(n);
        rc |= put_count(u->f, last ? c : -c, u->digest);
        if (n > 0 && std::fwrite(p, 1, static_cast<std::size_t>(n), u->f) != static_cast<std::size_t>(n))
            rc = 1;
        u->digest.update(p, static_cast<std::size_t>(n));
        rc |= put_count(u->f, first ? c : -c, u->digest);
        p += n;
        left -= n;
        first = false;
    } while (left > 0 && rc == 0);
    if (rc) u->failed = true;
    return rc;
}

namespace {

// Fills data from one whole record, across its subrecords. A longer record succeeds and its rest
// is skipped: asking for 6 bytes of subrecords 4, 4, 2 takes 4, 2 and 0. A shorter record fails,
// with data partly filled.
int read_record_raw(int unit, void* data, std::int64_t bytes) {
    Unit* u = find_unit(unit);
    if (!u || !u->f || bytes < 0) return 1;
    direction(*u, 1);
    auto* p = static_cast<unsigned char*>(data);
    std::int64_t want = bytes;
    for (;;) {
        std::int32_t lead = 0, trail = 0;
        if (get_count(u->f, lead, &u->digest)) return 1;  // end of file
        const bool more = lead < 0;
        // Widened before the sign change, because the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        const std::int64_t n = more ? -static_cast<std::int64_t>(lead) : lead;
        const std::int64_t take = n < want ? n : want;
        if (take > 0) {
            if (std::fread(p, 1, static_cast<std::size_t>(take), u->f) != static_cast<std::size_t>(take))
                return 1;
            u->digest.update(p, static_cast<std::size_t>(take));
            p += take;
            want -= take;
        }
        if (n > take) {
            u->in_order = false;
            if (std::fseek(u->f, static_cast<long>(n - take), SEEK_CUR) != 0) return 1;
        }
        if (get_count(u->f, trail, &u->digest)) return 1;
        if ((trail < 0 ? -static_cast<std::int64_t>(trail) : trail) != n) return 1;  // damaged
        // The loop ends at the last subrecord, not when want reaches zero, so the next read starts
        // at the next record.
        if (!more) break;
    }
    return want > 0 ? 1 : 0;
}

}  // namespace

int read_record(int unit, void* data, std::int64_t bytes) {
    in_stat = read_record_raw(unit, data, bytes);
    return in_stat;
}

// Unlike read_record, also refuses a longer record. On a mismatch data is untouched and the
// position is back at the start of the record.
int read_record_exact(int unit, void* data, std::int64_t bytes) {
    std::int64_t length = -1;
    if (record_length(unit, length) != 0 || length != bytes) return in_stat = 1;
    return read_record(unit, data, bytes);
}

// Adds up the subrecord lengths of the next record, then returns to its start. The counts stay out
// of the digest here, as the actual read will add them. bytes changes only on success.
int record_length(int unit, std::int64_t& bytes) {
    Unit* u = find_unit(unit);
    if (!u || !u->f) return 1;
    direction(*u, 1);
    std::fpos_t at;
    if (std::fgetpos(u->f, &at) != 0) return 1;
    std::int64_t total = 0;
    int rc = 0;
    for (;;) {
        std::int32_t lead = 0, trail = 0;
        if (get_count(u->f, lead)) {
            rc = 1;
            break;
        }
        const bool more = lead < 0;
        const std::int64_t n = more ? -static_cast<std::int64_t>(lead) : lead;
        // Seeking past the end of a file can succeed, so a cut-off record shows only when its
        // trailing count cannot be read.
        if ((n > 0 && std::fseek(u->f, static_cast<long>(n), SEEK_CUR) != 0) ||
            get_count(u->f, trail) || (trail < 0 ? -static_cast<std::int64_t>(trail) : trail) != n) {
            rc = 1;
            break;
        }
        total += n;
        if (!more) break;
    }
    // Also clears the end-of-file mark a short record left.
    if (std::fsetpos(u->f, &at) != 0) rc = 1;
    if (rc == 0) bytes = total;
    return rc;
}

// Lines do not enter the digest, so after one the file holds more bytes than were hashed and
// unit_digest returns false.
int write_line(int unit, std::string_view line) {
    Unit* u = find_unit(unit);
    if (!u || !u->f) return 1;
    direction(*u, 2);
    int rc = 0;
    if (!line.empty() && std::fwrite(line.data(), 1, line.size(), u->f) != line.size()) rc = 1;
    if (std::fputc('\n', u->f) == EOF) rc = 1;
    if (rc) u->failed = true;
    return rc;
}

// The entry leaves the table before the stream is closed, so the unit is free even if closing
// fails. A unit that is not connected counts as success.
int close_unit(int unit) {
    auto it = units().find(unit);
    if (it == units().end()) return 0;
    Unit u = it->second;
    units().erase(it);
    int rc = u.failed ? 1 : 0;
    if (u.f) {
        // Buffered data may reach the file only now, so a write error can first appear here.
        if (std::fflush(u.f) != 0) rc = 1;
        if (std::ferror(u.f)) rc = 1;
        if (std::fclose(u.f) != 0) rc = 1;
    }
    return rc;
}

bool unit_connected(int unit) { return find_unit(unit) != nullptr; }

bool unit_digest(int unit, FileDigest& d) {
    Unit* u = find_unit(unit);
    // Flushing first lets fstat see the bytes still in the buffer.
    if (!u || !u->f || !u->in_order || u->failed || std::fflush(u->f) != 0) return false;
    struct stat st;
    if (::fstat(fileno(u->f), &st) != 0) return false;
    const auto bytes = static_cast<std::int64_t>(u->digest.bytes());
    // Equal sizes show that the records transferred make up the whole file; one read only in part
    // is refused. d is left alone on failure.
    if (bytes != static_cast<std::int64_t>(st.st_size)) return false;
    d.bytes = bytes;
    d.hash = u->digest.value();
    return true;
}

}  // namespace globaldatafun

namespace xs {

// Eleven characters just hold the longest int, -2147483648, so the width never varies.
std::string free_int(int v) {
    char b[32];
    std::snprintf(b, sizeof b, "%11d", v);
    return b;
}

std::string free_real(double v) {
    char b[64];
    if (std::isnan(v)) {
        std::snprintf(b, sizeof b, "%25s", "NaN");
        return b;
    }
    if (std::isinf(v)) {
        std::snprintf(b, sizeof b, "%25s", v < 0 ? "-Infinity" : "Infinity");
        return b;
    }
    // signbit also catches negative zero, which a comparison with 0 would miss.
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    // 17 significant digits, correctly rounded: d.dddddddddddddddde±x.
    // Not printf: it would follow a decimal comma of the host's C locale.
    char e[64];
    const auto r = std::to_chars(e, e + sizeof e - 1, a, std::chars_format::scientific, 16);
    *r.ptr = '\0';
    const char* ep = std::strchr(e, 'e');
    // Taken from the rounded digits, so a value that rounds up to the next power of ten gets the
    // matching exponent.
    const int x = std::atoi(ep + 1);
    std::string digits;
    for (const char* c = e; c < ep; ++c)
        if (*c != '.') digits += *c;
    std::string body;
    if (a == 0.0) {
        body = "0." + std::string(16, '0');
    } else if (x >= -1 && x <= 16) {
        if (x == -1) {
            body = "0." + digits;
        } else {
            body = digits.substr(0, static_cast<std::size_t>(x + 1)) + "." +
                   digits.substr(static_cast<std::size_t>(x + 1));
        }
    } else {
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%c%03d", x < 0 ? '-' : '+', x < 0 ? -x : x);
        body = digits.substr(0, 1) + "." + digits.substr(1) + ex;
        if (neg) body = "-" + body;
        std::snprintf(b, sizeof b, "%25s", body.c_str());
        return b;
    }
    if (neg) body = "-" + body;
    // The five trailing blanks take the place of an exponent such as E-002, which keeps the last
    // digits of both forms in one column.
    std::snprintf(b, sizeof b, "%20s     ", body.c_str());
    return b;
}

void assign_numbered(Text errmsg, std::string_view head, int n, std::string_view tail) {
    FreeLayout f;
    f << n;
    errmsg.assign_cat(head, f.trimmed(), tail);
}

void FreeLayout::separate(bool is_text) {
    // A blank goes between items, but not before the first or between two texts: "a", "b", 3 gives
    // "ab", one blank, then the padded number.
    if (!first_ && !(is_text && last_text_)) s_ += ' ';
    first_ = false;
    last_text_ = is_text;
}

FreeLayout& FreeLayout::operator<<(int v) {
    separate(false);
    s_ += free_int(v);
    return *this;
}

FreeLayout& FreeLayout::operator<<(double v) {
    separate(false);
    s_ += free_real(v);
    return *this;
}

FreeLayout& FreeLayout::operator<<(std::string_view text) {
    separate(true);
    s_ += text;
    return *this;
}

}  // namespace xs
