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
          page(TelemetryPage::from_persisted(basic_telemetry_page_record(), app)),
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
    // The plot each trace of the plot belongs to, in trace order (0 for none).
    std::vector<kui::EntityId> owners() {
        return app.update(plot(), [](TelemetryPlot& p, auto&) {
            std::vector<kui::EntityId> views;
            for (const PlotAxisTraces& axis : p.axes())
                for (const traces::ChannelTrace& trace : axis.traces)
                    views.push_back(trace.owner() && trace.owner()->kind ==
                                                         traces::TraceOwnerLink::Kind::Plot
                                        ? trace.owner()->view
                                        : 0);
            return views;
        });
    }
    std::size_t trace_count() { return owners().size(); }
    bool apply(const saved::PersistedTelemetryPlot& plot) {
        const bool applied = app.update(
            page, [&](TelemetryPage& p, auto& cx) { return p.apply_plot_settings(plot, cx); });
        testing::draw_until_traces_settle(test_app, handle, page);
        return applied;
    }
};

// A trace added through the view settings panel, then taken away again by undo: the plot keeps
// its view, and the trace it had all along keeps its computed laps.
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
}

// Another choice of drawn laps or of lap colouring builds the plot anew; a trace whose own saved
// form is unchanged keeps the laps it has loaded (its cells and its caches), one that changed as
// well loads afresh.
TEST(PlotSavedForm, ARebuiltPlotsUnchangedTracesKeepTheirLoadedLaps) {
    using application::records::widgets::ColorBy;
    using application::records::widgets::DrawnLaps;
    struct Case {
        const char* name;
        DrawnLaps laps;
        ColorBy color_by;
        double smoothness;  // of the first trace
        bool kept;
    };
    const Case cases[] = {
        {"other drawn laps", DrawnLaps::all, ColorBy::lap, 0.0, true},
        {"another lap colouring", DrawnLaps::selected, ColorBy::outing, 0.0, true},
        {"other drawn laps and the trace's smoothing", DrawnLaps::all, ColorBy::lap, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotPage f;
        const kui::EntityId view = f.plot().id();
        ASSERT_GT(f.trace_count(), 0U);
        EXPECT_EQ(f.owners(), std::vector<kui::EntityId>(f.trace_count(), view));
        const auto [cells, computed] = f.first_trace();
        ASSERT_GT(computed, 0U);
        const traces::TraceLap lap = f.app.update(
            f.plot(), [](TelemetryPlot& p, auto&) { return p.trace_at(0)->drawn_laps().at(0); });
        const traces::LapCacheHandle cache = f.app.update(
            f.plot(), [&](TelemetryPlot& p, auto&) { return p.trace_at(0)->lap_cache(lap); });
        ASSERT_TRUE(cache);
        saved::PersistedTelemetryPlot changed = f.saved_plot();
        ASSERT_EQ(changed.axes[0].channels[0].smoothness, 0.0);
        changed.laps = c.laps;
        changed.color_by = c.color_by;
        changed.axes[0].channels[0].smoothness = c.smoothness;
        ASSERT_TRUE(f.apply(changed));
        EXPECT_NE(f.plot().id(), view) << "built anew";
        EXPECT_EQ(f.saved_plot().laps, c.laps);
        EXPECT_EQ(f.saved_plot().color_by, c.color_by);
        EXPECT_EQ(f.first_trace().first == cells, c.kept);
        const traces::LapCacheHandle now = f.app.update(
            f.plot(), [&](TelemetryPlot& p, auto&) { return p.trace_at(0)->lap_cache(lap); });
        ASSERT_TRUE(now) << "the lap is drawn either way";
        EXPECT_EQ(now == cache, c.kept);
        EXPECT_EQ(f.owners(), std::vector<kui::EntityId>(f.trace_count(), f.plot().id()))
            << "every trace, carried over or new, belongs to the new plot";
    }
}

}  // namespace
}  // namespace kelvanor::desk
