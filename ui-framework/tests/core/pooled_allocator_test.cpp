#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "ui-framework/pooled_allocator.hpp"

using namespace kui;

namespace {

TEST(PooledAllocator, AFreedBlockIsHandedOutAgainForASizeOfItsClass) {
    void* first = detail::pooled_allocate(100);
    detail::pooled_release(first, 100);
    void* again = detail::pooled_allocate(112);  // 100 and 112 bytes share a class of 16
    EXPECT_EQ(again, first);
    detail::pooled_release(again, 112);
}

TEST(PooledAllocator, ContainersKeepTheirValuesAcrossPooledAndLargeBuffers) {
    // Growing past the largest class moves the values from pooled blocks to general ones.
    std::vector<int, PooledAllocator<int>> values;
    for (int i = 0; i < 5000; ++i)
        values.push_back(i);
    std::vector<int> expected(5000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin(), expected.end()));
    values.resize(3);
    values.shrink_to_fit();
    EXPECT_EQ(values, (std::vector<int, PooledAllocator<int>>{0, 1, 2}));
}

// A block made on one thread may be freed on another; a thread that ends gives back what it
// kept, and frees after that go straight to the general allocator.
TEST(PooledAllocator, BlocksMoveBetweenThreadsAndEndingThreadsGiveThemBack) {
    std::vector<void*> made;
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i)
            made.push_back(detail::pooled_allocate(48));
    });
    maker.join();
    std::thread freer([&] {
        for (void* p : made)
            detail::pooled_release(p, 48);
        void* reused = detail::pooled_allocate(48);
        EXPECT_EQ(reused, made.back());
        detail::pooled_release(reused, 48);
    });
    freer.join();
    void* own = detail::pooled_allocate(48);
    EXPECT_NE(own, nullptr);
    detail::pooled_release(own, 48);
}

}  // namespace
