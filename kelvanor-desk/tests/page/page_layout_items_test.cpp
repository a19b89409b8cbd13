/*
 * Checks how a page is flattened into a list of layout items, and how a side column's items are
 * kept from being targeted. The helpers build saved rows of a chosen size, a PageWindow turns them
 * into a live page, and page_layout_items lists each row followed by its parts, with parent links.
 * A list that grows too long, or a row with too many widgets, yields no list at all rather than a
 * shortened one. The side column has its own list, and reject_side_column_item works on a
 * workspace's JSON instead of a live page.
 */
#include "kelvanor-desk/page/page_layout_items.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace plot_records = application::records::plot;
using application::records::layout::LayoutKind;

// Each entry adds one axis with that many default channels. The row therefore gives 1 item for the
// plot, 1 for each axis and 1 for each trace: {3, 0} makes 1 + 2 + 3 = 6.
saved::PersistedTelemetryRow plot_row(const std::vector<std::size_t>& traces_per_axis) {
    saved::PersistedTelemetryPlot plot;
    plot.height = 0.5F;
    for (std::size_t traces : traces_per_axis) {
        plot_records::PersistedTelemetryPlotAxis axis;
        axis.name = "Axis";
        axis.channels.resize(traces);
        plot.axes.push_back(axis);
    }
    return {plot};
}

saved::PersistedTelemetryRow widget_row(std::size_t widgets) {
    saved::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    // The widgets share the width equally, so two get 0.5 each. With zero widgets the body never
    // runs, and the division by the count isn't reached.
    for (std::size_t i = 0; i < widgets; ++i) {
        saved::PersistedEventsWidget events;
        events.width = 1.0F / static_cast<float>(widgets);
        row.widgets.push_back({events});
    }
    return {row};
}

std::vector<LayoutKind> kinds_of(const std::vector<LayoutItem>& items) {
    std::vector<LayoutKind> kinds;
    for (const auto& item : items)
        kinds.push_back(item.kind);
    return kinds;
}

TEST(PageLayoutItems, RowsListTheirPartsOrDropTheWholeList) {
    using K = LayoutKind;
    struct Case {
        std::string name;
        std::vector<saved::PersistedTelemetryRow> rows;
        std::optional<std::size_t> count;  // none: the list is dropped
        std::vector<K> kinds{};            // checked when given
    };
    std::vector<saved::PersistedTelemetryRow> crowded(3, plot_row({41}));  // 3 x 43 = 129
    // 63 + 63 items, then a plot item makes 127 and its axis's one trace reaches 128.
    std::vector<saved::PersistedTelemetryRow> nearly = {plot_row({61}), plot_row({61}),
                                                        plot_row({1})};
    // 63 + 62 items, then a plot and an empty axis: 127 items.
    std::vector<saved::PersistedTelemetryRow> fits = {plot_row({61}), plot_row({60}),
                                                      plot_row({0})};
    // Items come depth first: an axis is followed by its own traces before the next axis starts.
    // The empty page expects a list of 0 items, which is different from having no list.
    const std::vector<Case> cases = {
        {"a plot of two axes",
         {plot_row({3, 0})},
         6,
         {K::plot, K::axis, K::trace, K::trace, K::trace, K::axis}},
        {"five widgets",
         {widget_row(5)},
         6,
         {K::widget_row, K::events, K::events, K::events, K::events, K::events}},
        {"six widgets", {widget_row(6)}, std::nullopt},
        {"an empty page", {}, 0},
        {"129 items", crowded, std::nullopt},
        {"127 items then a trace", nearly, std::nullopt},
        {"127 items", fits, 127},
    };
    for (const auto& c : cases) {
        auto record = testing::page_record(0);
        record.rows = c.rows;
        testing::PageWindow w(record);
        const auto items = page_layout_items(w.read(), w.app);
        ASSERT_EQ(items.has_value(), c.count.has_value()) << c.name;
        if (items) {
            EXPECT_EQ(items->size(), *c.count) << c.name;
        }
        // An empty kinds list means the case doesn't check them, so the 127-item case is checked
        // by its size alone.
        if (items && !c.kinds.empty()) {
            EXPECT_EQ(kinds_of(*items), c.kinds) << c.name;
        }
    }
}

TEST(PageLayoutItems, ItemsNameTheirParentsAndShares) {
    auto record = testing::page_record(0);
    // The plot, its axis and its trace take positions 0 to 2, the widget row and its two widgets
    // positions 3 to 5.
    record.rows = {plot_row({1}), widget_row(2)};
    testing::PageWindow w(record);
    const auto& page = w.read();
    const auto items = page_layout_items(page, w.app).value();
    ASSERT_EQ(items.size(), 6U);
    EXPECT_EQ(items[0].parent, page.id);
    EXPECT_EQ(items[0].name, "Plot");
    EXPECT_EQ(items[0].fraction, page.rows[0].height);
    EXPECT_EQ(items[1].parent, items[0].id);
    EXPECT_EQ(items[2].parent, items[1].id);
    EXPECT_EQ(items[2].name, "Trace");
    EXPECT_EQ(items[3].name, "Widgets");
    EXPECT_EQ(items[4].parent, items[3].id);
    EXPECT_EQ(items[4].name, "Events");
    EXPECT_FLOAT_EQ(items[4].fraction, 0.5F);

    // A page without column rows has no column list. The changed record needs a second window,
    // since the first page was built before the row was added; a row without widgets still counts
    // as one item.
    EXPECT_FALSE(column_layout_items(page, w.app).has_value());
    record.column.rows = {widget_row(0)};
    testing::PageWindow with_column(record);
    const auto column = column_layout_items(with_column.read(), with_column.app).value();
    ASSERT_EQ(column.items.size(), 1U);
    EXPECT_EQ(column.items[0].kind, LayoutKind::widget_row);
}

TEST(PageLayoutItems, SideColumnItemsAreRefusedOnAnyPage) {
    const Uuid target = Uuid::random_v4();
    const std::string id = target.to_string();
    std::string upper = id;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Page a has only main items and page b only a column, so a refusal proves that the search
    // goes past the first page and copes with a page that lacks either part.
    auto workspace_with = [](application::Json column_items) {
        application::Json workspace = {{"revision", 1}, {"pages", application::Json::array()}};
        workspace["pages"].push_back({{"id", "a"}, {"items", application::Json::array()}});
        workspace["pages"].push_back({{"id", "b"}, {"column", {{"items", column_items}}}});
        return workspace;
    };
    const auto refused =
        reject_side_column_item(workspace_with(application::Json::array({{{"id", id}}})), target);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, side_column_item_text);
    // Comparing with the constant alone would accept any rewording of it; the fixed length makes
    // most edits to the message fail here.
    EXPECT_EQ(refused.error().message.size(), 268U);
    // Ids are compared as exact text, so the upper-case spelling of the same id isn't refused.
    // JSON of an unexpected shape passes as well: a column whose items are a string, a null
    // document, or pages given as a number.
    for (const auto& passing :
         {workspace_with(application::Json::array({{{"id", upper}}})), workspace_with("not a list"),
          application::Json(nullptr), application::Json{{"pages", 3}}}) {
        EXPECT_TRUE(reject_side_column_item(passing, target).has_value()) << passing.dump();
    }
}

}  // namespace
}  // namespace kelvanor::desk
