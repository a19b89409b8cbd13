/*
 * Exercises the edits that structural commands make directly on a page's JSON model: getting its
 * row list, removing a row, rebalancing heights and listing its layout objects. Models are built
 * as typed records and encoded by the page codec, so the edits run on the form that is really
 * saved. Heights are then read back out of the JSON and compared with a small tolerance. Refusals
 * are checked by their message, and for a refused rebalance also by the model staying as it was.
 */
#include "kelvanor-desk/page/structural/page_model_edits.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::structural {
namespace {

namespace saved = application::records::workspace_document;

// A page model whose rows have these heights; rows marked in `widget_rows` are widget rows.
Json model_with_heights(const std::vector<float>& heights, std::vector<bool> widget_rows = {}) {
    PersistedTelemetryPage page;
    page.name = "Laps";
    // Padding with false lets a case leave the list empty to mean that all rows are plots.
    widget_rows.resize(heights.size(), false);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (widget_rows[i]) {
            saved::PersistedTelemetryWidgetRow row;
            row.height = heights[i];
            page.rows.push_back({row});
        } else {
            saved::PersistedTelemetryPlot plot;
            plot.height = heights[i];
            page.rows.push_back({plot});
        }
    }
    return persisted_page_to_json(page).value();
}

// Reads the heights in row order. Plot and widget rows keep their height at the same place in the
// JSON, so the row type does not matter.
std::vector<float> heights_of(const Json& model) {
    std::vector<float> heights;
    for (const auto& row : model["rows"])
        heights.push_back(static_cast<float>(row["row"]["height"].get<double>()));
    return heights;
}

// The size check is fatal because the loop indexes both lists. It leaves just this helper, so a
// calling loop goes on to its next case.
void expect_heights(const Json& model, const std::vector<float>& expected,
                    const std::string& name) {
    const auto heights = heights_of(model);
    ASSERT_EQ(heights.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(heights[i], expected[i], 1e-6) << name << " row " << i;
}

TEST(PageModelEdits, RowsOfAModelAreMadeWhenMissingAndRefusedWhenMalformed) {
    // The model has an identity and a name but no `rows`; asking for the rows adds an empty array
    // to the model itself.
    Json without = {{"id", Uuid::random_v4().to_string()}, {"name", "Laps"}};
    ASSERT_TRUE(page_rows_mut(without).has_value());
    EXPECT_EQ(without["rows"], Json::array());
    // Rows of the wrong type, and two documents that are no object at all, give the same message.
    // The loop variable is a copy because page_rows_mut needs a model it can change.
    for (Json bad : {Json{{"rows", "three"}}, Json::array(), Json("page")}) {
        const auto rows = page_rows_mut(bad);
        ASSERT_FALSE(rows.has_value()) << bad.dump();
        EXPECT_EQ(rows.error().message, page_changed_text);
    }
}

TEST(PageModelEdits, RemovingARowSpreadsItsHeightOverTheOthers) {
    struct Case {
        std::string name;
        std::vector<float> heights;
        std::size_t index;
        std::vector<float> expected;
    };
    // Taking out 0.25 leaves 0.25 and 0.5, which sum to 0.75; divided by that sum they become 1/3
    // and 2/3. With the only row gone there is no sum to divide by, and the result is an empty
    // page.
    const std::vector<Case> cases = {
        {"quarter of three", {0.25F, 0.25F, 0.5F}, 0, {1.0F / 3.0F, 2.0F / 3.0F}},
        {"the only row", {1.0F}, 0, {}},
    };
    for (const auto& c : cases) {
        Json model = model_with_heights(c.heights);
        const auto removed = remove_page_row(model, c.index);
        ASSERT_TRUE(removed.has_value()) << c.name;
        // The removed row itself is returned, still with its type.
        EXPECT_EQ((*removed)["type"], "plot");
        expect_heights(model, c.expected, c.name);
    }
    Json model = model_with_heights({0.5F, 0.5F});
    // Two rows have indices 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(remove_page_row(model, 2).error().message, page_changed_text);
    // The row that stays has an unreadable height, so removing its sound neighbour is refused too.
    model["rows"][1]["row"]["height"] = "tall";
    EXPECT_EQ(remove_page_row(model, 0).error().message, page_changed_text);
}

TEST(PageModelEdits, ArrivingAndLeavingRowsRebalanceHeights) {
    struct Case {
        std::string name;
        std::vector<float> heights;
        std::vector<bool> widget_rows;
        RowHeightChange change;
        std::vector<float> expected;
    };
    // An arriving row at index 2 with share 0.5 leaves half for the others: 0.5 becomes 0.25
    // twice, and the 0.2 stored for the new row gives way to 0.5. Two plots of 0.8 sum to 1.6, and
    // 0.8 / 1.6 is 0.5. With a widget row among them the same sum is left alone.
    const std::vector<Case> cases = {
        {"arriving half makes room",
         {0.5F, 0.5F, 0.2F},
         {},
         RowInserted{2, 0.5F},
         {0.25F, 0.25F, 0.5F}},
        {"overfull plot page is normalised", {0.8F, 0.8F}, {}, RowRemoved{}, {0.5F, 0.5F}},
        {"a widget row keeps an overfull sum",
         {0.8F, 0.8F},
         {false, true},
         RowRemoved{},
         {0.8F, 0.8F}},
    };
    for (const auto& c : cases) {
        Json model = model_with_heights(c.heights, c.widget_rows);
        ASSERT_TRUE(rebalance_row_heights(model, c.change).has_value()) << c.name;
        expect_heights(model, c.expected, c.name);
    }
    // A destination row would end at 0.04: the whole move is refused and nothing changes.
    Json model = model_with_heights({0.08F, 0.92F, 0.1F});
    // Compared whole afterwards, so a height scaled before the refusal would be noticed.
    const Json before = model;
    const auto refused = rebalance_row_heights(model, RowInserted{2, 0.5F});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, row_too_small_text);
    EXPECT_EQ(model, before);
}

// The plot and its axis count as objects as well as the traces: 1 + 1 + 126 is exactly 128, and
// one trace more makes 129.
TEST(PageModelEdits, LayoutObjectsAreBoundedAt128) {
    auto page_of_traces = [](std::size_t traces) {
        PersistedTelemetryPage page;
        page.name = "Laps";
        saved::PersistedTelemetryPlot plot;
        plot.height = 1.0F;
        application::records::plot::PersistedTelemetryPlotAxis axis;
        axis.channels.resize(traces);
        plot.axes.push_back(axis);
        page.rows.push_back({plot});
        return persisted_page_to_json(page).value();
    };
    const auto fits = page_layout_objects(page_of_traces(126));
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->size(), 128U);
    // Parents come before their children: the axis names the plot, and the first trace names the
    // axis.
    EXPECT_EQ((*fits)[1].parent, (*fits)[0].id);
    EXPECT_EQ((*fits)[2].parent, (*fits)[1].id);
    const auto refused = page_layout_objects(page_of_traces(127));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, too_many_objects_text);
}

}  // namespace
}  // namespace kelvanor::desk::structural
