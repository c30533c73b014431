// Fixed-length, blank-padded text buffers, as a host passes them: a pointer
// and a length. Assigning pads with blanks or cuts at the buffer's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <string>
#include <string_view>

namespace xs {

class Text {
public:
    Text() = default;
    Text(char* p, std::int64_t n) : p_(p), n_(n < 0 ? 0 : static_cast<std::size_t>(n)) {}
    template <std::size_t N>
    explicit Text(char (&buf)[N]) : p_(buf), n_(N) {}

    std::size_t size() const { return n_; }
    char* data() const { return p_; }

    void blank() const {
        for (std::size_t i = 0; i < n_; ++i) p_[i] = ' ';
    }
    // The source may lie inside this buffer (e.g. its own trimmed view).
    void assign(std::string_view s) const {
        const std::size_t k = s.size() < n_ ? s.size() : n_;
        if (k > 0) std::memmove(p_, s.data(), k);
        for (std::size_t i = k; i < n_; ++i) p_[i] = ' ';
    }
    // The concatenation of the parts, without building it first (no heap).
    // The parts must not lie inside this buffer.
    void assign_cat(std::initializer_list<std::string_view> parts) const {
        std::size_t i = 0;
        for (std::string_view part : parts)
            for (std::size_t j = 0; i < n_ && j < part.size(); ++j) p_[i++] = part[j];
        for (; i < n_; ++i) p_[i] = ' ';
    }
    void assign_cat(std::string_view a, std::string_view b, std::string_view c = {}) const {
        assign_cat({a, b, c});
    }
    // Eight characters at a time: the element passes ask after every element.
    bool is_blank() const {
        constexpr std::uint64_t blanks = 0x2020202020202020ull;
        std::size_t i = 0;
        for (; i + 8 <= n_; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p_ + i, 8);
            if (w != blanks) return false;
        }
        for (; i < n_; ++i)
            if (p_[i] != ' ') return false;
        return true;
    }
    std::string_view view() const { return std::string_view(p_, n_); }
    // Without trailing blanks (leading blanks stay).
    std::string_view trimmed() const { return trim_right(view()); }
    std::string str() const { return std::string(trimmed()); }

    static std::string_view trim_right(std::string_view s) {
        std::size_t n = s.size();
        while (n > 0 && s[n - 1] == ' ') --n;
        return s.substr(0, n);
    }

private:
    char* p_ = nullptr;
    std::size_t n_ = 0;
};

// A text the library owns, of fixed length (blank-filled).
template <std::size_t N>
struct TextBuf {
    char buf[N];
    TextBuf() { text().blank(); }
    explicit TextBuf(std::string_view s) { text().assign(s); }
    Text text() { return Text(buf, N); }
    operator Text() { return text(); }
    std::string_view view() const { return std::string_view(buf, N); }
    std::string_view trimmed() const { return Text::trim_right(view()); }
};

}  // namespace xs
