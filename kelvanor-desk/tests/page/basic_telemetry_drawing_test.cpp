// The page a new workspace starts with, drawn with the program's plot views over the two laps of
// a real recording, and saved as a screenshot to look at.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

TEST(BasicTelemetryDrawing, ANewWorkspacePageDrawsTheSelectedLaps) {
    const auto run = traces::test::amg_laps();
    ASSERT_GE(run.laps.size(), 2U);
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    testing::install_plot_state(app);
    const auto outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});

    auto page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
    auto handle = testing::open_plot_page_window(app, page, {1400, 900});
    testing::draw_until_traces_settle(test_app, handle, page);
    const TelemetryPage& drawn = page.read(app);
    EXPECT_EQ(drawn.rows.size(), 8U);
    const auto first = drawn.rows[0].plot.view.downcast<TelemetryPlot>();
    ASSERT_TRUE(first.has_value());
    const kui::Bounds area = TelemetryPlotProbe::drawing_area(first->read(app));
    // Delta T has no reference lap to be drawn against until the user chooses one.
    for (std::size_t row = 1; row < 7; ++row) {
        auto plot = drawn.rows[row].plot.view.downcast<TelemetryPlot>();
        ASSERT_TRUE(plot.has_value());
        EXPECT_GT(plot->read(app).rasterised_layers(), 0U) << "row " << row;
        EXPECT_FLOAT_EQ(TelemetryPlotProbe::drawing_area(plot->read(app)).left(), area.left())
            << "row " << row;
        EXPECT_FLOAT_EQ(TelemetryPlotProbe::drawing_area(plot->read(app)).right(), area.right())
            << "row " << row;
    }
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         "basic_telemetry_new_workspace.png"));
}

}  // namespace
}  // namespace kelvanor::desk
