/*
 * Checks that items are listed once per key, in order of first appearance, both when keys are
 * collected and when a fetched page is appended to a list.
 */
#include "kelvanor-desk-model/util/item_keys.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

struct Item {
    std::string key;
    // Marks where an item came from, so that a fetched item can be told from a listed one with the
    // same key.
    int page = 0;
};

std::string key_of(const Item& item) {
    return item.key;
}

TEST(ItemKeys, AKeySeenBeforeKeepsItsFirstPlace) {
    ItemKeys keys;
    collect_item_keys(std::vector<Item>{{"b"}, {"a"}, {"b"}}, key_of, keys);
    EXPECT_EQ(keys.in_order(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(keys.contains("a"));
    EXPECT_FALSE(keys.contains("c"));
}

TEST(ItemKeys, AFetchedPageAppendsOnlyItemsNotListedYet) {
    struct Case {
        const char* name;
        std::vector<Item> fetched;
        std::vector<std::string> listed_after;
    };
    // In the second case "d" comes twice in one page and is added once, so keys added during the
    // append count as listed too.
    const Case cases[] = {
        {"a page that overlaps the last", {{"c", 2}, {"d", 2}}, {"a", "b", "c", "d"}},
        {"a page repeating one of its own", {{"d", 2}, {"d", 2}}, {"a", "b", "c", "d"}},
        {"a page of listed items", {{"a", 2}, {"c", 2}}, {"a", "b", "c"}},
        {"an empty page", {}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<Item> listed{{"a", 1}, {"b", 1}, {"c", 1}};
        append_unlisted_items(listed, c.fetched, key_of);
        std::vector<std::string> keys;
        for (const Item& item : listed)
            keys.push_back(item.key);
        EXPECT_EQ(keys, c.listed_after) << c.name;
        // "c" sits at index 2 throughout; a page of 2 there would mean that the fetched "c" had
        // overwritten it.
        EXPECT_EQ(listed[2].page, 1) << c.name << ": a listed item is not replaced";
    }
}

}  // namespace
}  // namespace kelvanor::desk
