// Large arrays on huge pages.
#include "array.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace xs {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;
inline std::size_t whole_pages(std::size_t bytes) {
    return (bytes + huge_page - 1) / huge_page * huge_page;
}
}  // namespace

void* allocate_large(std::size_t bytes) noexcept {
    if (bytes > SIZE_MAX - huge_page) return nullptr;
    const std::size_t size = whole_pages(bytes);
    void* p = ::operator new[](size, std::align_val_t{huge_page}, std::nothrow);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the array is simply on small ones.
    if (p) (void)madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void release_large(void* p) noexcept {
    ::operator delete[](p, std::align_val_t{huge_page});
}

}  // namespace xs
