#include "ui-framework/small_vector.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kui {
namespace {

// An element that counts how many of its kind are alive, so a lost or doubled one shows.
struct Counted {
    explicit Counted(int v, int& live) : value(std::make_unique<int>(v)), alive(&live) { ++*alive; }
    Counted(Counted&& other) noexcept : value(std::move(other.value)), alive(other.alive) {
        ++*alive;
    }
    Counted& operator=(Counted&&) = delete;
    ~Counted() { --*alive; }
    std::unique_ptr<int> value;
    int* alive;
};

using Four = SmallVector<Counted, 4>;

std::vector<int> values(const Four& v) {
    std::vector<int> out;
    for (const Counted& c : v)
        out.push_back(*c.value);
    return out;
}

Four filled(int count, int& live) {
    Four v;
    for (int i = 0; i < count; ++i)
        v.emplace_back(i, live);
    return v;
}

// Up to its inline room the elements stay inside the vector; one more moves them all to the
// heap, in order.
TEST(SmallVector, KeepsItsElementsInsideUpToItsRoomAndInOrderBeyond) {
    struct Case {
        int count;
        bool kept_inline;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{4, true}, Case{5, false},
                         Case{9, false}, Case{40, false}}) {
        int live = 0;
        {
            const Four v = filled(c.count, live);
            EXPECT_EQ(v.size(), static_cast<std::size_t>(c.count)) << c.count;
            EXPECT_EQ(v.is_inline(), c.kept_inline) << c.count;
            EXPECT_GE(v.capacity(), v.size()) << c.count;
            std::vector<int> expected;
            for (int i = 0; i < c.count; ++i)
                expected.push_back(i);
            EXPECT_EQ(values(v), expected) << c.count;
            EXPECT_EQ(live, c.count) << "each element once";
        }
        EXPECT_EQ(live, 0) << "every element ends with the vector, " << c.count;
    }
}

// Moving hands the elements over, inline ones one by one, heap storage whole; the source is left
// empty and inline, ready for use.
TEST(SmallVector, MovingHandsTheElementsOverAndLeavesTheSourceEmpty) {
    for (const int count : {3, 7}) {
        int live = 0;
        Four from = filled(count, live);
        const Counted* heap_first = from.is_inline() ? nullptr : from.data();
        Four to = std::move(from);
        EXPECT_EQ(values(to), values(filled(count, live)));
        EXPECT_TRUE(from.empty());
        EXPECT_TRUE(from.is_inline());
        if (heap_first != nullptr) {
            EXPECT_EQ(to.data(), heap_first) << "the heap storage changed hands";
        }
        Four other = filled(6, live);
        other = std::move(to);
        EXPECT_EQ(values(other).size(), static_cast<std::size_t>(count));
        EXPECT_EQ(live, count);
        from.emplace_back(9, live);
        EXPECT_EQ(values(from), std::vector<int>{9});
    }
}

TEST(SmallVector, ReservingWithinItsRoomAllocatesNothing) {
    int live = 0;
    Four v;
    v.reserve(4);
    EXPECT_TRUE(v.is_inline());
    v.reserve(10);
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.capacity(), 10U);
    v.emplace_back(1, live);
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace kui
