// The main window's side column follows the assistant's page commands: a configuration with
// column rows replaces a page through the revision-checked command, the column draws them beside
// the page, and undoing the command empties the column again.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

struct ColumnPagesWindow : testing::DeskBridgeWindow {
    ColumnPagesWindow() { add_page_change_adapter(app); }
    structural::PageCommandsFeature feature;

    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    kui::Window& window() { return test_app.window(handle); }
    // The drawn element of that label lying in the window's right-hand column.
    bool drawn_in_column(std::string_view label) {
        const auto& nodes = window().access_nodes();
        for (const auto& node : nodes) {
            if (node.info.label.view() != label)
                continue;
            // The side column is the last 300 logical pixels before the window's 8-pixel padding.
            if (node.bounds.origin.x >= window().viewport_size().width - 320.0F)
                return true;
        }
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
    EXPECT_TRUE(w.document("workspace")["pages"][0].contains("column"))
        << "the column is published for the assistant";
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "main_window_side_column.png"));

    const auto undone = w.replay(w.feature, "replace", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    w.settle();
    EXPECT_TRUE(w.page(0).read(w.app).column_rows.empty());
    EXPECT_FALSE(w.drawn_in_column("Add Row"))
        << "an empty column shows its edge button only near the pointer";
    EXPECT_EQ(w.record(), before);
}

}  // namespace
}  // namespace kelvanor::desk
