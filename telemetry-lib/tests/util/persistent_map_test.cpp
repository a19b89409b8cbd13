/*
 * Drives PersistentMap through random edits, bound searches and copying, and compares the outcomes
 * with a std::map model, a table of expected keys and a count of value copies. The random test
 * checks size, lookup and height after each step and the whole contents once at the end, through
 * entries_of. Counted keeps its count in one static shared by its objects, so a test has to zero
 * it just before the steps it measures.
 */
#include "telemetry-lib/util/persistent_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kelvanor::telemetry {
namespace {

// Every entry of the map in order, as a std::map to compare with.
template <typename K, typename V>
std::map<K, V> entries_of(const PersistentMap<K, V>& map) {
    std::map<K, V> entries;
    for (const auto& [key, value] : map) {
        // The std::map would sort its input and drop duplicates silently, so the iteration order
        // has to be checked here, before each insertion.
        EXPECT_TRUE(entries.empty() || entries.rbegin()->first < key);
        entries.emplace(key, value);
    }
    return entries;
}

// A value that counts how often any value was copied.
struct Counted {
    static inline int copies = 0;
    int value = 0;
    explicit Counted(int v) : value(v) {}
    Counted(const Counted& other) : value(other.value) { ++copies; }
    // Declaring the copy constructor suppresses the implicit move, and moves would then fall back
    // to counted copies. Defaulted moves leave the count alone.
    Counted(Counted&&) = default;
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) = default;
};

// Random inserts, replacements and erasures, checked after every step
// against std::map and against the height an AVL tree may have.
TEST(PersistentMap, FollowsAnOrderedMapThroughRandomChanges) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(0, 499);
    PersistentMap<int, int> map;
    std::map<int, int> model;
    for (int step = 0; step < 4000; ++step) {
        const int k = key(random);
        if (random() % 3 == 0) {
            EXPECT_EQ(map.erase(k), model.erase(k) == 1) << step;
        } else {
            map.insert_or_assign(k, step);
            model.insert_or_assign(k, step);
        }
        ASSERT_EQ(map.size(), model.size()) << step;
        const int* found = map.find(k);
        ASSERT_EQ(found != nullptr, model.contains(k)) << step;
        if (found != nullptr) {
            EXPECT_EQ(*found, model.at(k)) << step;
        }
        // The + 2.0 keeps the logarithm defined for an empty map, where the bound is 1.45. With
        // all 500 keys present it is about 13.0, so a height of 14 fails.
        const double avl_bound = 1.45 * std::log2(static_cast<double>(map.size()) + 2.0);
        EXPECT_LE(static_cast<double>(map.height()), avl_bound) << step;
    }
    EXPECT_EQ(entries_of(map), model);
}

TEST(PersistentMap, BoundsFindTheFirstKeyAtOrAfter) {
    PersistentMap<int, std::string> map;
    for (int k : {10, 20, 30, 40}) {
        map.insert_or_assign(k, std::to_string(k));
    }
    // Key 10 is present, so its lower bound is 10 and its upper bound 20; key 25 falls in a gap,
    // so both are 30.
    const struct {
        int key;
        std::optional<int> lower;
        std::optional<int> upper;
    } cases[] = {
        {5, 10, 10}, {10, 10, 20}, {25, 30, 30}, {40, 40, std::nullopt}, {45, {}, {}},
    };
    for (const auto& c : cases) {
        const auto lower = map.lower_bound(c.key);
        const auto upper = map.upper_bound(c.key);
        EXPECT_EQ(lower == map.end() ? std::nullopt : std::optional(lower->first), c.lower)
            << c.key;
        EXPECT_EQ(upper == map.end() ? std::nullopt : std::optional(upper->first), c.upper)
            << c.key;
    }
    std::vector<int> from_twenty;
    for (auto it = map.lower_bound(20); it != map.end(); ++it) {
        from_twenty.push_back(it->first);
    }
    EXPECT_EQ(from_twenty, (std::vector<int>{20, 30, 40}));
    const PersistentMap<int, int> empty;
    EXPECT_TRUE(empty.begin() == empty.end());
}

// Copies are independent values, and neither copying nor changing a map
// copies the entries it already holds.
TEST(PersistentMap, CopiesShareEntriesAndNeverSeeLaterChanges) {
    PersistentMap<int, Counted> map;
    for (int k = 0; k < 1000; ++k) {
        map.insert_or_assign(k, Counted(k));
    }
    // Filling the map is left out of the count; the copy and the four changes below are what it
    // measures.
    Counted::copies = 0;
    const PersistentMap<int, Counted> kept = map;
    map.insert_or_assign(1000, Counted(1000));
    map.insert_or_assign(500, Counted(-500));
    EXPECT_TRUE(map.erase(0));
    EXPECT_FALSE(map.erase(0));
    EXPECT_EQ(Counted::copies, 0);

    EXPECT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.find(500)->value, 500);
    EXPECT_NE(kept.find(0), nullptr);
    EXPECT_EQ(kept.find(1000), nullptr);
    // One key added, one replaced and one erased: 1000 + 1 + 0 - 1.
    EXPECT_EQ(map.size(), 1000u);
    EXPECT_EQ(map.find(500)->value, -500);
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_EQ(map.find(1000)->value, 1000);
}

}  // namespace
}  // namespace kelvanor::telemetry
