// A 64-bit hash of a byte stream, for telling one file or input apart from
// another (not for security). FNV-1a over the stream taken as 8-byte
// little-endian words, the last word zero-padded, then the byte count, and
// a final avalanche; the result does not depend on how the stream is split.
#pragma once

#include <cstdint>
#include <cstring>

namespace xs {

class Hash64 {
public:
    void update(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_ += n;
        if (fill_ > 0) {
            while (n > 0 && fill_ < 8) {
                tail_[fill_++] = *p++;
                --n;
            }
            if (fill_ < 8) return;
            mix(tail_);
            fill_ = 0;
        }
        for (; n >= 8; n -= 8, p += 8) mix(p);
        for (; n > 0; --n) tail_[fill_++] = *p++;
    }
    template <class T>
    void add(const T& v) {
        update(&v, sizeof v);
    }
    std::uint64_t value() const {
        std::uint64_t h = h_;
        if (fill_ > 0) {
            unsigned char w[8] = {};
            std::memcpy(w, tail_, fill_);
            h = step(h, w);
        }
        h = (h ^ bytes_) * prime;
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }
    std::uint64_t bytes() const { return bytes_; }

private:
    static constexpr std::uint64_t prime = 0x100000001b3ull;
    static std::uint64_t step(std::uint64_t h, const unsigned char* p) {
        std::uint64_t w = 0;
        for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
        return (h ^ w) * prime;
    }
    void mix(const unsigned char* p) { h_ = step(h_, p); }

    std::uint64_t h_ = 0xcbf29ce484222325ull;
    std::uint64_t bytes_ = 0;
    unsigned char tail_[8] = {};
    std::size_t fill_ = 0;
};

}  // namespace xs
