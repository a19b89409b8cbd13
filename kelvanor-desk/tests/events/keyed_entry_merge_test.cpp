/*
 * Runs merge_keyed_entries over a table of start lists and changes, comparing only the names left
 * in the list and their order. Two separate checks follow: one compares a whole added entry, key
 * and texts included, and one merges with no items at all.
 */
#include "kelvanor-desk/events/keyed_entry_merge.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using Kind = KeyedChange::Kind;

EventTypeKey key(std::uint64_t n) {
    // Neighbouring keys share numbers, as key(1) is {1, 2, 3} and key(2) is {2, 3, 4}, but differ
    // as a whole.
    return EventTypeKey{{n, n + 1, n + 2}};
}

std::vector<std::string> names(const std::vector<KeyedEntry>& entries) {
    std::vector<std::string> out;
    for (const KeyedEntry& e : entries)
        out.push_back(e.item.name);
    return out;
}

TEST(KeyedEntryMerge, AdditionsKeepNamesUniqueAndRemovalsGoByNameElseByKey) {
    // The last number of each change below is an index into this list, so reordering it changes
    // the cases. Indices 0 and 1 share a name on purpose; 9 and 42 lie past the end.
    const std::vector<NamedItem> items = {
        {"Braking", "b", std::nullopt},
        {"Braking", "again", std::nullopt},
        {"Lockup", "l", std::pair{std::string("x"), std::string("y")}},
        {"Slide", "s", std::nullopt}};
    struct Case {
        const char* name;
        std::vector<KeyedEntry> start;
        std::vector<KeyedChange> changes;
        std::vector<std::string> expected;
    };
    const KeyedEntry lockup{key(5), items[2]};
    const KeyedEntry other{key(9), NamedItem{"Other", "", std::nullopt}};
    const std::vector<Case> cases = {
        {"no changes", {lockup}, {}, {"Lockup"}},
        {"two of one name in a batch keep the first",
         {},
         {{Kind::addition, key(1), 0}, {Kind::addition, key(2), 1}},
         {"Braking"}},
        {"an addition past the items adds nothing", {}, {{Kind::addition, key(1), 9}}, {}},
        {"a removal by name ignores the key",
         {lockup, other},
         {{Kind::removal, key(77), 2}},
         {"Other"}},
        {"a removal whose name is not listed removes by key",
         {lockup, other},
         {{Kind::removal, key(9), 3}},
         {"Lockup"}},
        {"a removal without its item removes by key",
         {lockup, other},
         {{Kind::removal, key(5), 42}},
         {"Other"}},
        {"changes apply in order",
         {},
         {{Kind::addition, key(1), 3}, {Kind::removal, key(1), 3}, {Kind::addition, key(2), 2}},
         {"Lockup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The merge edits its list in place, so each case works on a copy of its const start.
        std::vector<KeyedEntry> entries = c.start;
        merge_keyed_entries(entries, std::span<const NamedItem>(items), c.changes);
        EXPECT_EQ(names(entries), c.expected);
    }
    std::vector<KeyedEntry> added;
    const KeyedChange add{Kind::addition, key(3), 2};
    merge_keyed_entries(added, std::span<const NamedItem>(items), std::span(&add, 1));
    // Stops the test here on an empty list, before added[0] is read.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], (KeyedEntry{key(3), items[2]})) << "the key and all the item's texts";

    std::vector<KeyedEntry> without_source = {lockup};
    // Index 0 would name "Braking", but with no items only key(5) can match the entry.
    const KeyedChange remove{Kind::removal, key(5), 0};
    merge_keyed_entries(without_source, std::nullopt, std::span(&remove, 1));
    EXPECT_TRUE(without_source.empty()) << "no source slice: removed by key";
}

}  // namespace
}  // namespace kelvanor::desk
