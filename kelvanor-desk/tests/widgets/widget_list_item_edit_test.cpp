/*
 * Checks how a single entry in a list inside a saved widget is edited. The edit finds the list in
 * a copy of the widget, changes the entry at its index and hands the copy to a commit callback,
 * whose answer is returned. A missing list or an index past the end changes nothing, yet the
 * commit still runs.
 */
#include "kelvanor-desk/widgets/widget_list_item_edit.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace widgets = application::records::widgets;

saved::PersistedTelemetryWidget table_of(std::vector<std::string> names) {
    widgets::PersistedTableWidget table;
    table.metrics.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        table.metrics[i].name = names[i];
    return {.value = table};
}

std::vector<std::string> names_of(const saved::PersistedTelemetryWidget& widget) {
    std::vector<std::string> names;
    // An unset name reads as an empty string. The widget must hold a table, or std::get throws.
    for (const auto& metric : std::get<widgets::PersistedTableWidget>(widget.value).metrics)
        names.push_back(metric.name.value_or(""));
    return names;
}

// With found set to false the locator returns null, which stands for a widget without such a list.
WidgetListItemEdit<widgets::PersistedTableMetric> rename(std::size_t index, bool found = true) {
    return {.locate = [found](saved::PersistedTelemetryWidget& settings, std::string_view selector)
                -> std::vector<widgets::PersistedTableMetric>* {
                auto* table = std::get_if<widgets::PersistedTableWidget>(&settings.value);
                return found && table && selector == "metrics" ? &table->metrics : nullptr;
            },
            .selector = "metrics",
            .index = index,
            .apply =
                [](widgets::PersistedTableMetric& metric, std::string_view value,
                   std::uint8_t first, std::uint8_t second) {
                    // Joins all three inputs, so the result shows that each arrived and in which
                    // order: "Top speed", 1 and 2 give "Top speed12".
                    metric.name =
                        std::string(value) + std::to_string(first) + std::to_string(second);
                },
            .value = "Top speed",
            .first_flag = 1,
            .second_flag = 2};
}

TEST(WidgetListItemEdit, OneItemChangesAndTheCopyIsCommittedEvenWhenNothingChanged) {
    const auto widget = table_of({"a", "b"});
    struct Case {
        const char* name;
        WidgetListItemEdit<widgets::PersistedTableMetric> edit;
        std::vector<std::string> committed;
    };
    // Index 2 is one past the last of two items.
    const std::vector<Case> cases = {
        {"second item", rename(1), {"a", "Top speed12"}},
        {"index at the end", rename(2), {"a", "b"}},
        {"no list found", rename(0, false), {"a", "b"}},
    };
    for (const Case& c : cases) {
        int commits = 0;
        const bool stored =
            edit_widget_list_item(widget, c.edit, [&](saved::PersistedTelemetryWidget copy) {
                ++commits;
                EXPECT_EQ(names_of(copy), c.committed) << c.name;
                return true;
            });
        EXPECT_TRUE(stored) << c.name;
        // Counted because the checks inside the callback would pass unseen if it were not called.
        EXPECT_EQ(commits, 1) << c.name;
        EXPECT_EQ(names_of(widget), (std::vector<std::string>{"a", "b"})) << c.name;  // a copy
    }
}

}  // namespace
}  // namespace kelvanor::desk
