#pragma once
// A vector that keeps up to N elements inside itself and moves them all to the heap only when
// more come: a list built anew every frame that is usually short (the rows in view) then costs
// no allocation. It is move-only, and its elements must move without throwing, so that growing
// and moving never leave it half done.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace kui {

template <class T, std::size_t N>
class SmallVector {
    static_assert(N > 0, "a small vector keeps at least one element inside itself");
    static_assert(std::is_nothrow_move_constructible_v<T>,
                  "growing and moving a small vector move its elements");

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() noexcept = default;
    SmallVector(SmallVector&& other) noexcept { take(std::move(other)); }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            clear();
            release_heap();
            take(std::move(other));
        }
        return *this;
    }
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;
    ~SmallVector() {
        clear();
        release_heap();
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    // Whether the elements are held inside the vector itself, with no storage of their own.
    bool is_inline() const noexcept { return data_ == inline_data(); }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    // Room for `count` elements: within N nothing is allocated.
    void reserve(std::size_t count) {
        if (count > capacity_)
            move_to_heap(count);
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_)
            move_to_heap(2 * capacity_);
        T* slot = std::construct_at(data_ + size_, std::forward<Args>(args)...);
        ++size_;
        return *slot;
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void clear() noexcept {
        std::destroy(begin(), end());
        size_ = 0;
    }

  private:
    T* inline_data() noexcept { return reinterpret_cast<T*>(storage_); }
    const T* inline_data() const noexcept { return reinterpret_cast<const T*>(storage_); }

    void move_to_heap(std::size_t count) {
        T* heap = std::allocator<T>{}.allocate(count);
        std::uninitialized_move(begin(), end(), heap);
        std::destroy(begin(), end());
        release_heap();
        data_ = heap;
        capacity_ = count;
    }
    // Back to the inline storage; the elements are gone already.
    void release_heap() noexcept {
        if (!is_inline())
            std::allocator<T>{}.deallocate(data_, capacity_);
        data_ = inline_data();
        capacity_ = N;
    }
    // Takes the other's elements, leaving it empty: heap storage changes hands, inline elements
    // move one by one.
    void take(SmallVector&& other) noexcept {
        if (other.is_inline()) {
            std::uninitialized_move(other.begin(), other.end(), data_);
            size_ = other.size_;
            other.clear();
            return;
        }
        data_ = std::exchange(other.data_, other.inline_data());
        capacity_ = std::exchange(other.capacity_, N);
        size_ = std::exchange(other.size_, 0);
    }

    alignas(T) std::byte storage_[N * sizeof(T)];
    T* data_ = inline_data();
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

}  // namespace kui
