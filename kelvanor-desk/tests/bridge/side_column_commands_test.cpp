// The main window's side column follows the assistant's page commands: a configuration with
// column rows replaces a page through the revision-checked command, the column draws them beside
// the page, and undoing the command empties the column again.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/root/page_columns.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

struct ColumnPagesWindow : testing::DeskBridgeWindow {
    ColumnPagesWindow() { add_page_change_adapter(app); }
    structural::PageCommandsFeature feature;

    Json record(std::size_t index = 0) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    kui::Window& window() { return test_app.window(handle); }
    // The drawn element of that label lying in the window's right-hand column.
    bool drawn_in_column(std::string_view label) {
        const auto& nodes = window().access_nodes();
        std::optional<kui::Bounds> column;
        for (const auto& node : nodes)
            if (node.info.label.view() == root::side_column_label)
                column = node.bounds;
        if (!column)
            return false;
        for (const auto& node : nodes)
            if (node.info.label.view() == label && column->contains(node.bounds.center()))
                return true;
        return false;
    }
};

TEST(SideColumnCommands, AReplacedConfigurationFillsTheSideColumnAndUndoEmptiesIt) {
    ColumnPagesWindow w;
    const Json before = w.record();
    PersistedTelemetryPage with_column = w.page(0).read(w.app).to_persisted(w.app);
    // Shares that already fill the column: the page keeps them as they are.
    auto row = brake_throttle_row_record();
    std::get<saved::PersistedTelemetryPlot>(row.value).height = 0.35F;
    with_column.column.rows.push_back(std::move(row));
    with_column.column.video_height = 0.65F;
    const Json edited =
        application::write_value<application::Record<PersistedTelemetryPage>>(with_column);
    const auto done =
        w.run(w.feature, "replace",
              {{"target", w.page(0).read(w.app).id.to_string()}, {"configuration", edited}});
    ASSERT_TRUE(done.ok()) << done.message();
    w.settle();
    ASSERT_EQ(w.page(0).read(w.app).column_rows.size(), 1U);
    EXPECT_TRUE(w.drawn_in_column("Add Row")) << "the column's foot is drawn";
    // The column is published for the assistant, last of the page's summary members.
    const Json published = w.document("workspace")["pages"][0];
    std::vector<std::string> members;
    for (const auto& member : published.items())
        members.push_back(member.key());
    EXPECT_EQ(members,
              (std::vector<std::string>{"id", "name", "rows", "settings", "items", "configurations",
                                        "empty_configuration", "expanded", "column"}));
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "main_window_side_column.png"));

    const auto undone = w.replay(w.feature, "replace", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    w.settle();
    EXPECT_TRUE(w.page(0).read(w.app).column_rows.empty());
    EXPECT_FALSE(w.drawn_in_column("Add Row"))
        << "an empty column shows its edge button only near the pointer";
    EXPECT_EQ(w.record(), before);
}

// A row of the column with this share of its height.
saved::PersistedTelemetryRow column_row_of_share(float share) {
    auto row = brake_throttle_row_record();
    std::get<saved::PersistedTelemetryPlot>(row.value).height = share;
    return row;
}

// The video's share and the rows' in a saved page; a page writes no column it does not have.
std::vector<float> saved_column_shares(const Json& record) {
    if (!record.contains("column"))
        return {1.0F};
    std::vector<float> shares{record["column"].value("video_height", 1.0F)};
    for (const Json& row : record["column"].value("rows", Json::array()))
        shares.push_back(row["row"]["height"].get<float>());
    return shares;
}

struct OddShares {
    const char* name;
    float video;
    std::vector<float> column_rows;
    float main_scale = 1.0F;  // every main row's height multiplied by it
};

// Replaces the page with those shares, then undoes and redoes the replacement.
void check_replace_round_trip(const OddShares& shares) {
    ColumnPagesWindow w;
    const std::string before = w.record().dump();
    PersistedTelemetryPage edited = w.page(0).read(w.app).to_persisted(w.app);
    edited.column.video_height = shares.video;
    for (float share : shares.column_rows)
        edited.column.rows.push_back(column_row_of_share(share));
    for (auto& row : edited.rows)
        std::visit([&](auto& value) { value.height *= shares.main_scale; }, row.value);
    const Json configuration =
        application::write_value<application::Record<PersistedTelemetryPage>>(edited);
    const auto done =
        w.run(w.feature, "replace",
              {{"target", w.page(0).read(w.app).id.to_string()}, {"configuration", configuration}});
    ASSERT_TRUE(done.ok()) << done.message();
    w.settle();
    const Json after = w.record();
    EXPECT_TRUE(done.summary["forward"]["page"] == after)
        << "the command records the page as it stands";

    const std::vector<float> saved = saved_column_shares(after);
    ASSERT_EQ(saved.size(), shares.column_rows.size() + 1);
    const float sum = std::accumulate(saved.begin(), saved.end(), 0.0F);
    const float sent =
        shares.video + std::accumulate(shares.column_rows.begin(), shares.column_rows.end(), 0.0F);
    if (sent > 0.0F) {
        EXPECT_NEAR(sum, 1.0F, 1.0e-5F) << "the saved page is shared out as the page is";
    }

    const auto undone = w.replay(w.feature, "replace", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    w.settle();
    EXPECT_EQ(w.record().dump(), before);
    const auto redone = w.replay(w.feature, "replace", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    w.settle();
    EXPECT_EQ(w.record().dump(), after.dump());
}

// Shares that do not fill the column are shared out by the page; the command records the page
// as it then stands, so undo and redo find it as they left it and restore the same records.
// The main rows keep the shares they are given, a sum under 1 leaving free space below them.
TEST(SideColumnCommands, OddSharesSurviveUndoAndRedoOfAReplace) {
    const std::vector<OddShares> cases{
        {"column shares summing to 0.7", 0.3F, {0.25F, 0.15F}},
        {"a lone column row", 0.5F, {0.2F}},
        {"shares whose quotients do not sum to 1 exactly", 0.1F, {0.3F, 0.2F}},
        {"videos without rows", 0.4F, {}},
        {"zeros", 0.0F, {0.0F, 0.0F}},
        {"a huge column share", 0.5F, {1.0e30F}},
        {"main rows summing to 0.7", 1.0F, {}, 0.7F},
        // A main row may be up to 100 times the page: an import refuses more.
        {"main rows far above one", 0.6F, {0.6F}, 50.0F},
    };
    for (const OddShares& shares : cases) {
        SCOPED_TRACE(shares.name);
        check_replace_round_trip(shares);
    }
}

// A saved page loaded with column shares that do not fill the column is recorded as the new
// page stands, so undo can take it away again and redo brings the same page back.
TEST(SideColumnCommands, ALoadedPageWithOddColumnSharesCanBeUndoneAndRedone) {
    ColumnPagesWindow w;
    PersistedTelemetryPage saved = w.page(0).read(w.app).to_persisted(w.app);
    saved.column.video_height = 0.1F;
    saved.column.rows.push_back(column_row_of_share(0.3F));
    saved.column.rows.push_back(column_row_of_share(0.2F));
    const Json configuration =
        application::write_value<application::Record<PersistedTelemetryPage>>(saved);
    const auto loaded =
        w.run(w.feature, "load",
              {{"configuration", configuration}, {"name", "Loaded"}, {"activate", false}});
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    const Json page = w.record(1);
    EXPECT_NEAR(page["column"]["video_height"].get<float>(), 0.1F / 0.6F, 1.0e-6F);

    const auto undone = w.replay(w.feature, "load", loaded.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 1U);
    const auto redone = w.replay(w.feature, "load", loaded.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_EQ(w.record(1).dump(), page.dump());
}

// An older page's plots, given without rows, are recorded as the plot rows the page makes of
// them, so its undo and redo are not refused either.
TEST(SideColumnCommands, AReplacementListingOnlyPlotsCanBeUndoneAndRedone) {
    ColumnPagesWindow w;
    const std::string before = w.record().dump();
    Json configuration = w.record();
    Json plots = Json::array();
    for (const Json& row : configuration["rows"]) {
        if (row["type"] == "plot")
            plots.push_back(row["row"]);
    }
    configuration.erase("rows");
    configuration["plots"] = plots;
    const auto done =
        w.run(w.feature, "replace",
              {{"target", w.page(0).read(w.app).id.to_string()}, {"configuration", configuration}});
    ASSERT_TRUE(done.ok()) << done.message();
    w.settle();
    const Json after = w.record();
    EXPECT_EQ(after["rows"].size(), plots.size());
    EXPECT_TRUE(done.summary["forward"]["page"] == after);

    const auto undone = w.replay(w.feature, "replace", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    w.settle();
    EXPECT_EQ(w.record().dump(), before);
    const auto redone = w.replay(w.feature, "replace", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    w.settle();
    EXPECT_EQ(w.record().dump(), after.dump());
}

}  // namespace
}  // namespace kelvanor::desk
