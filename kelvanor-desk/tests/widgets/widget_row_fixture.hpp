/*
 * Shows a telemetry page in a test window over two recorded laps and hands tests the views of one
 * type among the page's widgets. SetUp installs the plot state, selects the laps, builds the page
 * from page_record(), opens the window and draws until data has arrived. A derived test picks
 * another page or window size by overriding the two virtual methods, which SetUp calls. Tests then
 * read through page and app, and move the cursor held in the app's global state.
 */
#pragma once
// The page a new workspace starts with (or one a test gives), drawn over the two laps of a real
// recording with its widgets' own traces settled, and the views of a kind among its widgets.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "support/plot_page_window.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::testing {

// Views come in page order, row by row. Widgets without content and content of another type are
// skipped, so the result may be empty.
template <class View>
std::vector<kui::Entity<View>> widget_views(const TelemetryPage& page, const kui::App& app) {
    std::vector<kui::Entity<View>> views;
    for (const PageRow& row : page.rows) {
        if (!row.widgets)
            continue;
        for (const auto& widget : row.widgets->read(app).widgets)
            if (const auto& content = widget.read(app).content)
                if (auto view = content->downcast<View>())
                    views.push_back(*view);
    }
    return views;
}

struct WidgetRowOnRealLaps : ::testing::Test {
    traces::test::RealLaps run = traces::test::amg_laps();
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    void SetUp() override {
        // SetUp takes laps 0 and 1 below; a fatal failure here keeps gtest from running the test
        // body.
        ASSERT_GE(run.laps.size(), 2U);
        testing::install_plot_state(app);
        outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
        page = TelemetryPage::from_persisted(page_record(), app);
        handle = testing::open_plot_page_window(app, *page, window_size());
        testing::draw_until_traces_settle(test_app, handle, *page);
        // The widgets' own traces start with their first frame.
        for (int i = 0; i < 200 && !widgets_ready(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    virtual PersistedTelemetryPage page_record() { return basic_telemetry_page_record(); }
    virtual kui::Size window_size() { return {1400, 900}; }
    // Looks at the first scatter only. A page without one is never ready, so SetUp draws its 200
    // rounds and goes on without failing.
    bool widgets_ready() {
        const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
        return !scatters.empty() && !scatters.front().read(app).frame().laps.empty();
    }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
    // Waiting tasks run before the drawing, so the frame includes what they changed after the
    // cursor moved.
    void move_cursor(double x) {
        app.update(app.global<CursorEntity>().entity,
                   [x](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
};

}  // namespace kelvanor::desk::testing
