// The widget row of the page a new workspace starts with (track map, G-forces scatter and
// time-gain map) over four laps of amg.ibt (its two laps, each loaded twice): what one frame costs
// when only the cursor moves (the maps' paths stay cached; the cars, the scatter's points and the
// current points are drawn again).

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"
#include "support/widget_app_state.hpp"

#include <chrono>
#include <thread>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/view.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;

// Both the loop that creates the laps and scatter_ready use this count, so the row counts as ready
// only when the scatter's frame holds as many laps as were selected.
constexpr std::size_t drawn_laps = 4;

using bench::amg_laps;

// The window's root view. Its full-size div makes the row fill the whole 1400 x 260 window.
struct RowHost {
    kui::Entity<TelemetryWidgetRow> row;
    kui::AnyElement render(kui::Window&, kui::Context<RowHost>&) {
        return kui::into_any(kui::div().size_full().child(kui::to_any_view(row)));
    }
};

// The order of the members matters: app refers into test_app, which is therefore built first and,
// as members are destroyed in reverse, outlives the entity handles below it.
struct Session {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<TelemetryWidgetRow>> row;
    std::optional<kui::Entity<LoadedOuting>> outing;
    bool ready = false;

    Session() {
        const auto laps = amg_laps();
        // The loop below picks laps[i % 2], so it needs two laps. Returning here leaves ready
        // false and row empty, and the benchmark then skips before it uses either.
        if (laps.size() < 2)
            return;
        bench::install_widget_app_state(app, laps[0]->track());
        // The outing exists before its laps because each lap is created with the outing's id. The
        // finished list of laps is attached to it afterwards.
        outing = app.new_entity_with(LoadedOuting{.name = "amg"});
        std::vector<kui::Entity<RevisionedLap>> entities;
        // i % 2 gives laps 0, 1, 0, 1. Each turn creates an entity of its own, so a recorded lap
        // that is used twice still counts as two laps.
        for (std::size_t i = 0; i < drawn_laps; ++i) {
            entities.push_back(create_outing_lap(app, laps[i % 2], outing->id()));
            mark_complete(app, entities.back());
        }
        app.update(*outing,
                   [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = entities; });
        for (const auto& lap : entities)
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) {
                           select_lap(s, cx, LapHandle::of_lap(lap, *outing), 0);
                       });
        const auto record = basic_telemetry_page_record();
        // This is a reference into record, which must stay alive until from_persisted has read it.
        // std::get throws if the page's last row is of another kind.
        const auto& saved =
            std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        row = app.new_entity_with(TelemetryWidgetRow::from_persisted(saved, app));
        handle = test_app.open_window<RowHost>(
            {1400, 260}, [&](kui::Window&, kui::Context<RowHost>&) { return RowHost{*row}; });
        // Drawing is part of the wait, and the sleep gives work outside this thread real time to
        // finish. A scatter that never fills ends the loop after 1000 turns, at least 5 seconds,
        // and ready stays false.
        for (int i = 0; i < 1000 && !scatter_ready(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test_app.run_until_parked();
        test_app.draw(handle);
        ready = scatter_ready();
    }

    // Widgets without content or with content of another kind are passed over. The first scatter
    // found decides the answer, and a row without one is never ready.
    bool scatter_ready() {
        for (const auto& widget : row->read(app).widgets)
            if (const auto& content = widget.read(app).content)
                if (auto scatter = content->downcast<widgets::ScatterView>())
                    return scatter->read(app).frame().laps.size() == drawn_laps;
        return false;
    }
    // Falls back to 0..1 when the cursor has no extent, so the sweep still has a range to move
    // through.
    AxisRange extent() {
        const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
        return cursor_extent(cursor, app).value_or(AxisRange{0, 1});
    }
};

// Built on the first call and kept, because the library may call the benchmark function several
// times while it settles the number of iterations.
Session& session() {
    static Session s;
    return s;
}

void WidgetRowCursorMove(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    const auto [start, end] = s.extent();
    std::size_t step = 0;
    for (auto _ : state) {
        // Sweeps the extent in 997 steps and starts over: step 0 is at start, step 996 at start +
        // 996/997 of the extent, step 997 at start again. Neighbouring steps differ, so the cursor
        // really moves between frames.
        const double x = start + (end - start) * static_cast<double>(step++ % 997) / 997.0;
        s.app.update(s.app.global<CursorEntity>().entity,
                     [&](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        s.test_app.draw(s.handle);
    }
}
BENCHMARK(WidgetRowCursorMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
