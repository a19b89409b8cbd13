/*
 * Holds PersistentVector against a plain std::vector given the same items and insertions, reading
 * it both by iteration and by index so that the two ways have to agree. Copies are the other
 * concern: an insertion into one copy must not show in another, and it must copy few items even
 * when the vector is long. Searching a sorted vector is covered as well.
 */
#include "kelvanor-desk-model/util/persistent_vector.hpp"

#include <cstdint>
#include <functional>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using Vector = PersistentVector<int>;
// Both capacities are taken from the vector itself, so the sizes tested stay on its boundaries if
// they change.
constexpr std::size_t chunk = Vector::chunk_capacity;
constexpr std::size_t branch = Vector::branch_capacity;

std::vector<int> counting(std::size_t count) {
    std::vector<int> items(count);
    std::iota(items.begin(), items.end(), 0);
    return items;
}

std::vector<int> iterated(const Vector& vector) {
    // The braces select the iterator-pair constructor, as the iterators are not ints.
    return {vector.begin(), vector.end()};
}

std::vector<int> indexed(const Vector& vector) {
    std::vector<int> items;
    for (std::size_t index = 0; index < vector.size(); ++index)
        items.push_back(vector[index]);
    return items;
}

TEST(PersistentVector, ABuiltVectorHoldsItsItemsAcrossChunkAndBranchBoundaries) {
    // The sizes sit on each boundary and one item past it, and the last one needs more than three
    // full branches.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, chunk, chunk + 1,
                                    chunk * branch, chunk * branch + 1, chunk * branch * 3 + 7}) {
        const Vector vector(counting(count));
        EXPECT_EQ(vector.size(), count);
        EXPECT_EQ(vector.empty(), count == 0);
        EXPECT_EQ(iterated(vector), counting(count)) << count;
        EXPECT_EQ(indexed(vector), counting(count)) << count;
    }
}

TEST(PersistentVector, InsertionsGiveTheItemsAVectorWouldHoldAndLeaveEarlierCopiesAlone) {
    struct Case {
        const char* name;
        std::size_t start;
        // Gives the index to insert at, from 0 up to and including size.
        std::function<std::size_t(std::size_t size, std::mt19937& random)> place;
    };
    const std::vector<Case> cases = {
        {"at the front", 0, [](std::size_t, std::mt19937&) { return std::size_t{0}; }},
        {"at the end", 0, [](std::size_t size, std::mt19937&) { return size; }},
        {"in the middle", 0, [](std::size_t size, std::mt19937&) { return size / 2; }},
        {"anywhere in a built vector", chunk * branch + 5,
         [](std::size_t size, std::mt19937& random) {
             // Both bounds are inclusive, so an append can be drawn too.
             return std::uniform_int_distribution<std::size_t>(0, size)(random);
         }},
    };
    for (const Case& c : cases) {
        // A fixed seed makes a failing sequence of places repeatable.
        std::mt19937 random(7);
        std::vector<int> expected = counting(c.start);
        Vector vector(expected);
        // Taken before the insertions, so anything they changed in shared storage would show up
        // here.
        const Vector before = vector;
        for (int value = 0; value < 5000; ++value) {
            const std::size_t at = c.place(expected.size(), random);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), -value);
            vector.insert(at, -value);
        }
        EXPECT_EQ(iterated(vector), expected) << c.name;
        EXPECT_EQ(indexed(vector), expected) << c.name;
        EXPECT_EQ(iterated(before), counting(c.start)) << c.name << ": the copy is unchanged";
    }
}

TEST(PersistentVector, LowerBoundFindsTheFirstItemNotBeforeTheValue) {
    Vector vector;
    for (int value : {10, 20, 20, 30})
        vector.insert(vector.size(), value);
    struct Case {
        int value;
        std::size_t index;
    };
    // 15 falls between 10 and the first 20, which gives index 1, and 20 gives the first of its
    // pair. 31 comes after every item, so the result is the size, 4.
    for (const Case& c :
         {Case{5, 0}, Case{10, 0}, Case{15, 1}, Case{20, 1}, Case{30, 3}, Case{31, 4}})
        EXPECT_EQ(vector.lower_bound(c.value, std::less<int>()), c.index) << c.value;
    EXPECT_EQ(Vector().lower_bound(1, std::less<int>()), 0u);
}

// Counts the copies made of its kind, so a test can tell how much an insertion copied.
struct Copied {
    // Shared by all instances, so a test has to reset it before measuring. Moves are not counted.
    static inline std::size_t copies = 0;
    int value = 0;
    explicit Copied(int v) : value(v) {}
    Copied(const Copied& other) : value(other.value) { ++copies; }
    Copied(Copied&&) = default;
    Copied& operator=(const Copied& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    Copied& operator=(Copied&&) = default;
};

TEST(PersistentVector, AnInsertionIntoACopyOfALongVectorCopiesOnlyTheChunkItLandsIn) {
    std::vector<Copied> items;
    for (int value = 0; value < 100'000; ++value)
        items.emplace_back(value);
    const PersistentVector<Copied> shown(std::move(items));
    // Reset after the build, so only the copy of the vector and the two insertions are measured.
    Copied::copies = 0;
    PersistentVector<Copied> grown = shown;
    grown.insert(50'000, Copied(-1));
    grown.insert(0, Copied(-2));
    // Allows one chunk's worth of items for each of the two insertions, which leaves no room for
    // copying the vector item by item.
    EXPECT_LE(Copied::copies, 2 * PersistentVector<Copied>::chunk_capacity);
    EXPECT_EQ(grown.size(), 100'002u);
    EXPECT_EQ(grown[0].value, -2);
    // Inserted at 50,000, then pushed one place on by the insertion at the front.
    EXPECT_EQ(grown[50'001].value, -1);
    EXPECT_EQ(shown.size(), 100'000u);
    EXPECT_EQ(shown[50'000].value, 50'000);
}

}  // namespace
}  // namespace kelvanor::desk
