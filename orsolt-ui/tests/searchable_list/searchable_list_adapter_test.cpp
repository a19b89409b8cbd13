#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using Kind = SelectionChange::Kind;

IndexPath at(std::uint64_t row, std::uint64_t section = 0) {
    return IndexPath{.section = section, .row = row, .column = 0};
}

SearchableListAdapter adapter_over(std::vector<kui::SharedString> items) {
    return SearchableListAdapter::make(
        std::move(items), [](const kui::SharedString&, kui::Window&, kui::App&) {},
        [](kui::Window&, kui::App&) {}, [](kui::Window&, kui::App&) { return kui::AnyElement(); });
}

std::string describe(const std::vector<SelectedEntry>& entries) {
    std::string text;
    for (const SelectedEntry& e : entries)
        text += e.position.to_string() + "=" + std::string(e.value.view()) + " ";
    return text;
}

TEST(SearchableListAdapter, SelectionChangesKeepEntriesUniqueByValue) {
    // Rows 1 and 4 hold the same text.
    SearchableListAdapter adapter =
        adapter_over({"Lap 1", "Sector 2", "Lap 3", "Sector 4", "Sector 2", "Best lap"});
    struct Case {
        const char* name;
        std::vector<SelectedEntry> before;
        std::vector<SelectionChange> changes;
        std::vector<SelectedEntry> after;
    };
    Case cases[] = {
        {"an empty batch changes nothing", {{at(0), "Lap 1"}}, {}, {{at(0), "Lap 1"}}},
        {"select appends position and text", {}, {{Kind::select, at(2)}}, {{at(2), "Lap 3"}}},
        {"a text already selected elsewhere is not added again",
         {{at(1), "Sector 2"}},
         {{Kind::select, at(4)}},
         {{at(1), "Sector 2"}}},
        {"deselect removes the text under any position",
         {{at(0), "Lap 1"}, {at(1), "Sector 2"}},
         {{Kind::deselect, at(4)}},
         {{at(0), "Lap 1"}}},
        {"deselect all then select one leaves that one",
         {{at(0), "Lap 1"}, {at(2), "Lap 3"}},
         {{Kind::deselect, at(0)}, {Kind::deselect, at(2)}, {Kind::select, at(5)}},
         {{at(5), "Best lap"}}},
        {"select past the end adds nothing", {}, {{Kind::select, at(9)}}, {}},
        {"deselect past the end removes only equal positions",
         {{at(9), "stale"}, {at(9, 1), "other"}},
         {{Kind::deselect, at(9)}},
         {{at(9, 1), "other"}}},
        {"deselect of an unselected text falls back to the position",
         {{at(3), "renamed"}},
         {{Kind::deselect, at(3)}},
         {}},
    };
    for (Case& c : cases) {
        std::vector<SelectedEntry> entries = c.before;
        adapter.apply_selection_changes(entries, c.changes);
        EXPECT_EQ(describe(entries), describe(c.after)) << c.name;
    }
}

TEST(SearchableListAdapter, WithoutAnItemTableOnlyPositionsCount) {
    SearchableListAdapter adapter = adapter_over({"a", "b"});
    adapter.has_item_table = false;
    std::vector<SelectedEntry> entries = {{at(0), "a"}, {at(1), "b"}};
    SelectionChange changes[] = {{Kind::select, at(0)}, {Kind::deselect, at(1)}};
    adapter.apply_selection_changes(entries, changes);
    EXPECT_EQ(describe(entries), describe({{at(0), "a"}}));
}

TEST(SearchableListAdapter, SelectedTextsAreSharedWithTheItems) {
    SearchableListAdapter adapter = adapter_over({"Lap 1"});
    std::vector<SelectedEntry> entries;
    SelectionChange select[] = {{Kind::select, at(0)}};
    adapter.apply_selection_changes(entries, select);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].value.shares_storage_with(adapter.items[0]));
}

}  // namespace
}  // namespace orsolt::ui
