// The lap table widget of all laps on the Basic Telemetry page in a 1,920 x 1,200 window: 8
// outings of 23 laps of amg.ibt (its laps loaded again and again), 10 metric cells a lap (half
// of them the value at the cursor), two laps selected for the page's plots. The figure is one
// frame when only the cursor moves (target 2 ms): the table's `current` cells change, the plots
// keep their rasters. The counters split the frame into the window's phases.

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"
#include "support/widget_app_state.hpp"

#include <chrono>
#include <thread>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/page_actions.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/frame_phases.hpp"
#include "ui-framework/view.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
namespace wr = application::records::widgets;
namespace docs = application::records::workspace_document;

// The product, 8 * 23 = 184, is also written out in the benchmark's name and its skip message, so
// a change here needs both edited.
constexpr std::size_t outings = 8;
constexpr std::size_t laps_per_outing = 23;
constexpr std::size_t metrics = 10;

// Two alternations pick the columns: the channel changes every two metrics and the aggregation
// every metric. Metrics 0 to 3 are Speed current, Speed max, Heading current and Heading max, and
// the pattern then repeats, ending with Speed max at 9. The even metrics are the five that follow
// the cursor.
wr::PersistedTableWidget all_laps_table() {
    wr::PersistedTableWidget table;
    table.scope = wr::TableLapScope::all;
    table.name = "Lap table";
    table.width = 3.0F;
    for (std::size_t m = 0; m < metrics; ++m) {
        wr::PersistedTableMetric metric;
        metric.channel.channel =
            telemetry::scripting::Channel(m % 4 < 2 ? telemetry::scripting::BaseChannel::Speed
                                                    : telemetry::scripting::BaseChannel::Heading);
        metric.aggregations.resize(1);
        metric.aggregations[0].value =
            m % 2 == 0 ? wr::AggregationKind::current : wr::AggregationKind::max;
        metric.better = wr::PerformanceDirection::higher;
        table.metrics.push_back(metric);
    }
    return table;
}

struct PageHost {
    kui::Entity<TelemetryPage> page;
    kui::AnyElement render(kui::Window&, kui::Context<PageHost>&) {
        // The host shows its page as the main window does: the traces of a page not shown
        // skip their refreshes, and the table would never fill.
        (void)page_gate_set_active(page.id());
        return kui::into_any(kui::div().size_full().child(kui::to_any_view(page)));
    }
};

// Holds the app, its window and the entities shown in it for as long as the benchmark runs.
// `test_app` is declared first because `app` refers into it, and members are destroyed in reverse
// order, so the entity handles go before the app does.
struct Session {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::vector<kui::Entity<LoadedOuting>> loaded;
    std::optional<kui::Entity<FilesPanel>> panel;
    std::optional<kui::Entity<TelemetryPage>> page;
    bool ready = false;

    // Builds the state from the bottom up: app state, files panel, outings with their laps, the
    // page, then the window, which is drawn until the table has filled. With fewer than two
    // recorded laps it stops at once, leaving `page` empty and `ready` false.
    Session() {
        const auto recorded = bench::amg_laps();
        if (recorded.size() < 2)
            return;
        bench::install_widget_app_state(app, recorded.front()->track());
        register_page_actions(app);
        panel = create_files_panel(app);
        for (std::size_t o = 0; o < outings; ++o) {
            auto outing = app.new_entity_with(LoadedOuting{.name = "outing " + std::to_string(o)});
            std::vector<kui::Entity<RevisionedLap>> laps;
            for (std::size_t n = 0; n < laps_per_outing; ++n) {
                // The remainder reuses the recorded laps in turn: with 5 of them, n = 7 takes lap
                // 2. Each use still gets a lap entity of its own under this outing's id, so the
                // table sees 23 separate laps.
                laps.push_back(create_outing_lap(app, recorded[n % recorded.size()], outing.id()));
                mark_complete(app, laps.back());
            }
            app.update(outing,
                       [&](LoadedOuting& l, kui::Context<LoadedOuting>&) { l.laps = laps; });
            // Just the first outing's first two laps are selected; the other outings add table
            // rows without adding to the selection.
            if (o == 0)
                for (std::size_t n = 0; n < 2; ++n)
                    app.update(app.global<SelectedLapsEntity>().entity,
                               [&](SelectedLaps& s, SelectionContext& cx) {
                                   select_lap(s, cx, LapHandle::of_lap(laps[n], outing), 0);
                               });
            app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                add_outing(p, cx, outing);
            });
            loaded.push_back(std::move(outing));
        }
        auto record = basic_telemetry_page_record();
        // The last row of the page record must be a widget row, since std::get throws on any other
        // kind. Its widgets are replaced by the lap table alone, while the rows before it stay as
        // they were.
        auto& row = std::get<docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        row.widgets.clear();
        row.widgets.push_back({all_laps_table()});
        page = TelemetryPage::from_persisted(record, app);
        handle = test_app.open_window<PageHost>(
            {1920.0F, 1200.0F},
            [&](kui::Window&, kui::Context<PageHost>&) { return PageHost{*page}; });
        // Each try runs the pending work, draws a frame and sleeps 2 ms of real time. The bound of
        // 2000 tries, at least 4 seconds of sleep, keeps a table that never fills from hanging the
        // program.
        for (int i = 0; i < 2000 && !filled(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        test_app.run_until_parked();
        test_app.draw(handle);
        // Asked again after the final draw, so running out of tries ends in a skipped benchmark
        // rather than a figure for a half-filled table.
        ready = filled();
    }

    // Finds the first table view among the page's widgets, passing over rows without widgets and
    // widgets whose content is absent or of another type. It dereferences `page`, so the page must
    // have been created before the call.
    std::optional<kui::Entity<widgets::TableView>> table() {
        for (const auto& row : page->read(app).rows) {
            if (!row.widgets)
                continue;
            for (const auto& widget : row.widgets->read(app).widgets)
                if (const auto& content = widget.read(app).content)
                    if (auto view = content->downcast<widgets::TableView>())
                        return view;
        }
        return std::nullopt;
    }
    // Every lap's row has its cells.
    bool filled() {
        // A missing view and a view with nothing prepared both count as not filled, which is the
        // normal state during the first tries. One cell, at index 1, stands for the whole row of
        // each lap.
        const auto view = table();
        const widgets::PreparedTable* prepared = view ? view->read(app).prepared() : nullptr;
        if (!prepared || prepared->entries.size() != outings * laps_per_outing)
            return false;
        for (const auto& [key, entry] : prepared->entries)
            if (!entry.lap.cell_values[1])
                return false;
        return true;
    }
    // Falls back to 0 to 1 when the cursor state yields no extent, so the benchmark still has a
    // range to sweep.
    AxisRange extent() {
        const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
        return cursor_extent(cursor, app).value_or(AxisRange{0, 1});
    }
};

// The library may call the benchmark function several times while it settles on an iteration
// count. The static is built on the first call and reused after that, and the costly setup stays
// outside the timed loop.
Session& session() {
    static Session s;
    return s;
}

void LapTableOf184LapsCursorMove(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the table did not fill its 184 laps");
        return;
    }
    const auto [start, end] = s.extent();
    std::size_t step = 0;
    kui::FramePhases phases;
    for (auto _ : state) {
        // Sweeps the cursor across the extent in 997 steps and starts over, so consecutive frames
        // get different positions as long as the extent is not empty. Over an extent of 0 to 90,
        // step 500 gives about 45.1 and step 997 is back at 0.
        const double x = start + (end - start) * static_cast<double>(step++ % 997) / 997.0;
        s.app.update(s.app.global<CursorEntity>().entity,
                     [&](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        s.test_app.draw(s.handle);
        // Read straight after the draw, because the next frame's phases take the place of these.
        const kui::FramePhases last = kui::last_frame_phases();
        phases.layout_ms += last.layout_ms;
        phases.prepaint_ms += last.prepaint_ms;
        phases.paint_ms += last.paint_ms;
        phases.present_ms += last.present_ms;
    }
    // Turns the summed phases into a mean: 500 ms over 250 iterations is reported as 2 ms per
    // frame. The cursor update is part of the benchmark's own time but is not added to these sums.
    const auto per_frame = [&](double total) {
        return total / static_cast<double>(state.iterations());
    };
    state.counters["layout_ms"] = per_frame(phases.layout_ms);
    state.counters["prepaint_ms"] = per_frame(phases.prepaint_ms);
    state.counters["paint_ms"] = per_frame(phases.paint_ms);
    state.counters["present_ms"] = per_frame(phases.present_ms);
}
BENCHMARK(LapTableOf184LapsCursorMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
