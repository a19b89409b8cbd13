// A page's plot taking a changed saved form, as the view settings panel and undo hand it over:
// drawn with the program's plot views over the laps of a real recording.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "support/plot_page_window.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;

struct PlotPage {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<LoadedOuting> outing;
    kui::Entity<TelemetryPage> page;
    kui::WindowHandle handle;

    PlotPage()
        : outing((testing::install_plot_state(app),
                  testing::select_recorded_laps(app, traces::test::amg_laps().laps))),
          page(new_basic_telemetry_page(app)),
          handle(testing::open_plot_page_window(app, page, {1400, 900})) {
        testing::draw_until_traces_settle(test_app, handle, page);
    }

    kui::Entity<TelemetryPlot> plot() const {
        return *page.read(app).rows[1].plot.view.downcast<TelemetryPlot>();
    }
    saved::PersistedTelemetryPlot saved_plot() const {
        return std::get<saved::PersistedTelemetryPlot>(
            page.read(app).rows[1].to_persisted(app).value);
    }
    // The first trace's cells (shared with its computations) and how many it started.
    std::pair<std::shared_ptr<traces::TraceSharedCells>, std::uint64_t> first_trace() {
        return app.update(plot(), [](TelemetryPlot& p, auto&) {
            return std::pair{p.trace_at(0)->shared_cells(), p.trace_at(0)->computations_started()};
        });
    }
    bool apply(const saved::PersistedTelemetryPlot& plot) {
        const bool applied = app.update(
            page, [&](TelemetryPage& p, auto& cx) { return p.apply_plot_settings(plot, cx); });
        testing::draw_until_traces_settle(test_app, handle, page);
        return applied;
    }
};

// A trace added through the view settings panel, then taken away again by undo: the plot keeps
// its view, and the trace it had all along keeps its computed laps. Another choice of drawn laps
// builds the plot anew.
TEST(PlotSavedForm, APlotWithChangedTracesKeepsItsViewAndItsUnchangedTraces) {
    PlotPage f;
    const kui::EntityId view = f.plot().id();
    const auto [cells, computed] = f.first_trace();
    ASSERT_GT(computed, 0U);
    const saved::PersistedTelemetryPlot before = f.saved_plot();
    saved::PersistedTelemetryPlot added = before;
    added.axes[0].channels.push_back(added.axes[0].channels[0]);
    added.axes[0].channels.back().id = application::Uuid::random_v4();
    added.axes[0].name = "Renamed";
    ASSERT_TRUE(f.apply(added));
    EXPECT_EQ(f.plot().id(), view);
    EXPECT_EQ(f.first_trace(), std::pair(cells, computed)) << "moved over, computing nothing";
    const saved::PersistedTelemetryPlot shown = f.saved_plot();
    ASSERT_EQ(shown.axes[0].channels.size(), before.axes[0].channels.size() + 1);
    EXPECT_EQ(shown.axes[0].channels.back().id, added.axes[0].channels.back().id);
    EXPECT_EQ(shown.axes[0].name, "Renamed");

    ASSERT_TRUE(f.apply(before));
    EXPECT_EQ(f.plot().id(), view);
    EXPECT_EQ(f.first_trace(), std::pair(cells, computed));
    EXPECT_EQ(f.saved_plot().axes[0].channels.size(), before.axes[0].channels.size());

    saved::PersistedTelemetryPlot all_laps = before;
    all_laps.laps = application::records::widgets::DrawnLaps::all;
    ASSERT_TRUE(f.apply(all_laps));
    EXPECT_NE(f.plot().id(), view) << "other drawn laps build the plot anew";
    EXPECT_EQ(f.saved_plot().laps, application::records::widgets::DrawnLaps::all);
}

}  // namespace
}  // namespace kelvanor::desk
