#pragma once
// Storage for the small blocks that every frame makes and drops by the thousand (elements, their
// child lists, shared strings). Blocks up to a couple of kilobytes are kept, by size, on lists of
// the thread that freed them and handed out again; larger ones go to the general allocator.

#include <cstddef>

namespace kui {

namespace detail {
void* pooled_allocate(std::size_t bytes);
// `bytes` is the size the block was allocated with.
void pooled_release(void* block, std::size_t bytes) noexcept;
}  // namespace detail

// A standard allocator over the pool, for containers rebuilt every frame.
template <class T>
struct PooledAllocator {
    using value_type = T;

    PooledAllocator() = default;
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(detail::pooled_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { detail::pooled_release(p, n * sizeof(T)); }

    template <class U>
    friend bool operator==(const PooledAllocator&, const PooledAllocator<U>&) {
        return true;
    }
};

}  // namespace kui
