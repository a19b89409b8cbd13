/*
 * Runs the layout feature on hand-built JSON and checks the staged change or the exact refusal
 * text. The shared fixture is one page at revision 2 with a plot, a row of value widgets and a
 * second widget row in the column beside the page. Requests name the revision they were based on,
 * so their expected_revision has to match the fixture's 2 unless a conflict is wanted. Undo is
 * covered by handing the inverse from a staged change back to recovery.
 */
#include "kelvanor-application/features/layout_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

const Uuid page = *parse_uuid("10000000-0000-4000-8000-000000000000");
const Uuid row = *parse_uuid("20000000-0000-4000-8000-000000000000");
const Uuid plot = *parse_uuid("30000000-0000-4000-8000-000000000000");
const Uuid column_row = *parse_uuid("40000000-0000-4000-8000-000000000000");

Json item(const Uuid& id, const Uuid& parent, const char* kind, double fraction) {
    return {{"id", id.to_string()},
            {"parent", parent.to_string()},
            {"kind", kind},
            {"name", "x"},
            {"fraction", fraction}};
}

// Replaces the last of the sixteen id bytes, so fixture and requests derive the same id from an
// index. Keep n within 0 to 255: the cast wraps beyond that and ids would repeat.
Uuid widget(int n) {
    Uuid id = *parse_uuid("50000000-0000-4000-8000-000000000000");
    id.bytes[15] = static_cast<std::uint8_t>(n);
    return id;
}

// Widget i ends up at items[2 + i], behind the plot and the row; the undo test swaps entries by
// those positions. column_row also has the page as its parent but is listed only under "column".
Json layout(std::vector<double> widths = {0.5, 0.5}) {
    Json items = {item(plot, page, "plot", 0.5), item(row, page, "widget_row", 0.5)};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        items.push_back(item(widget(static_cast<int>(i)), row, "value", widths[i]));
    }
    Json column_items = {item(column_row, page, "widget_row", 1.0)};
    return Json{{"revision", 2},
                {"pages",
                 {{{"id", page.to_string()},
                   {"name", "Laps"},
                   {"items", items},
                   {"column", {{"video_fraction", 0.5}, {"items", column_items}}}}}}};
}

// Pairs fraction i with widget i, so a list shorter than the row leaves out its last widgets.
ChangeOutcome resize_widgets(const Json& published, std::vector<double> fractions) {
    Json sizes = Json::array();
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        sizes.push_back(
            {{"id", widget(static_cast<int>(i)).to_string()}, {"fraction", fractions[i]}});
    }
    return LayoutFeature().mutate_publication(
        published, {"layout",
                    "resize_widgets",
                    {{"expected_revision", 2}, {"target", row.to_string()}, {"sizes", sizes}}});
}

TEST(LayoutFeatureTest, RelativeSizesNormaliseMakeRoomAndCloseGaps) {
    std::vector<float> widths = {2, 2};
    // The sizes are divided by their sum: 2 / (2 + 2) is 0.5, which a float holds exactly, so ==
    // is enough here.
    normalize_relative_sizes(widths, true, false);
    EXPECT_EQ(widths, (std::vector<float>{0.5F, 0.5F}));
    std::vector<float> rows = {0.5F, 0.5F, 0.5F};
    normalize_relative_sizes(rows, false, true);
    EXPECT_EQ(rows, (std::vector<float>{0.5F, 0.5F, 0.5F}))
        << "a page with a widget row may overflow";
    // The previous call left the vector alone, so it still sums to 1.5. With the last flag off,
    // each entry becomes 0.5 / 1.5, one third.
    normalize_relative_sizes(rows, false, false);
    EXPECT_FLOAT_EQ(rows[0], 1.0F / 3.0F);
}

TEST(LayoutFeatureTest, WidgetWidthsFillTheirRowAndKeepTheNativeMinimum) {
    // The sizes are weights and need not add up to 1: 1 + 1 + 2 is 4, so the third widget gets 2 /
    // 4 = 0.5.
    auto quarter = resize_widgets(layout({0.3, 0.3, 0.4}), {1, 1, 2});
    ASSERT_TRUE(quarter.has_value()) << quarter.error().message;
    EXPECT_EQ(quarter->summary["forward"]["after"][2]["fraction"], 0.5);
    // The minimum is inclusive and applies to the normalised share: 1 of 10 is exactly 10% and
    // passes, while 1 of 11 is about 9.1% and is refused.
    EXPECT_TRUE(resize_widgets(layout(), {1, 9}).has_value());
    EXPECT_EQ(resize_widgets(layout(), {1, 10}).error().message,
              "Sizes must retain the native minimum: 10% per widget and 5% per row.");
    EXPECT_EQ(resize_widgets(layout(), {1}).error().message,
              "Supply every current item once, in its current order.");
    EXPECT_EQ(resize_widgets(layout(), {0, 1}).error().message,
              "Supply finite, positive layout fractions within native capacity.");
}

TEST(LayoutFeatureTest, RowOperationsStayOffTheColumnBesideThePage) {
    const LayoutFeature feature;
    auto column = feature.mutate_publication(
        layout(),
        {"layout",
         "reorder_rows",
         {{"expected_revision", 2}, {"target", column_row.to_string()}, {"order", Json::array()}}});
    ASSERT_FALSE(column.has_value());
    EXPECT_EQ(column.error().code, ErrorCode::invalid_arguments);
    // The empty order does not list the page's plot and row either, yet the outdated revision 1 is
    // what gets reported.
    auto stale = feature.mutate_publication(
        layout(),
        {"layout",
         "reorder_rows",
         {{"expected_revision", 1}, {"target", page.to_string()}, {"order", Json::array()}}});
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    auto inspected = feature.read_operation("inspect", layout(), {{"page", page.to_string()}});
    ASSERT_TRUE(inspected.has_value()) << inspected.error().message;
    EXPECT_EQ((*inspected)["pages"][0]["status"], "complete");
    // The row's id exists in the layout, but inspect looks it up among the pages only.
    EXPECT_EQ(
        feature.read_operation("inspect", layout(), {{"page", row.to_string()}}).error().message,
        "Page does not exist.");
}

TEST(LayoutFeatureTest, UndoOfAReorderRefusesOnceTheItemsMoved) {
    const LayoutFeature feature;
    auto swapped = feature.mutate_publication(
        layout(), {"layout",
                   "reorder_widgets",
                   {{"expected_revision", 2},
                    {"target", row.to_string()},
                    {"order", {widget(1).to_string(), widget(0).to_string()}}}});
    ASSERT_TRUE(swapped.has_value()) << swapped.error().message;
    // Staging does not alter the layout passed in, so the published result of the swap is rebuilt
    // by hand. Entries 2 and 3 are widgets 0 and 1.
    Json after = layout();
    std::swap(after["pages"][0]["items"][2], after["pages"][0]["items"][3]);
    auto undone = feature.recover_publication(
        after, RecoveryRecord{"layout", swapped->summary["inverse"], {}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    // The inverse expects widget 1 before widget 0. This layout has them in the first order again,
    // so undo is refused.
    auto refused = feature.recover_publication(
        layout(), RecoveryRecord{"layout", swapped->summary["inverse"], {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "The affected layout changed after this action.");
}

}  // namespace
}  // namespace kelvanor::application
