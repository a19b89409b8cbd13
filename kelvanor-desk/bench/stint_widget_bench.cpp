// The stint widget's trace view in a widget row over 40 laps (the laps of amg.ibt, each loaded
// twenty times into one outing) with two channels: what one frame of the widget costs once the
// laps' series are computed, for a cursor move: the frame is built and painted anew, its thinned
// traces are reused (the first draw of a fresh widget is BM_StintTraceFirstFrame).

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
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/view.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
namespace wr = application::records::widgets;
namespace docs = application::records::workspace_document;

// Must be even for both recorded laps to appear equally often, twenty times each here.
constexpr std::size_t stint_laps = 40;

// The window's root view: it does nothing but stretch the widget row over the whole window, so a
// drawn frame is essentially the row's own.
struct RowHost {
    kui::Entity<TelemetryWidgetRow> row;
    kui::AnyElement render(kui::Window&, kui::Context<RowHost>&) {
        return kui::into_any(kui::div().size_full().child(kui::to_any_view(row)));
    }
};

wr::PersistedStintWidget two_channel_stint() {
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    stint.width = 1.0F;
    // Both channels go on this single axis, so the loop below can write to axes[0] without a
    // check.
    stint.axes.resize(1);
    for (const auto& channel :
         {telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed),
          telemetry::scripting::Channel(telemetry::scripting::MandatoryChannel::Throttle)}) {
        wr::PersistedStintChannel saved;
        saved.channel.channel = channel;
        stint.axes[0].channels.push_back(saved);
    }
    return stint;
}

// Holds the app, the window and the loaded stint that the benchmarks share. The test app is
// declared first, so it is built before and destroyed after the entities that live in it. They are
// optional because the constructor can return early, leaving `ready` false; callers must check
// `ready` before touching `row`.
struct Session {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<TelemetryWidgetRow>> row;
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<FilesPanel>> panel;
    bool ready = false;

    Session() {
        const auto laps = bench::amg_laps();
        // Two different laps are needed because the loop below indexes laps[0] and laps[1].
        if (laps.size() < 2)
            return;
        bench::install_widget_app_state(app, laps[0]->track());
        panel = create_files_panel(app);
        outing = app.new_entity_with(LoadedOuting{.name = "amg"});
        std::vector<kui::Entity<RevisionedLap>> entities;
        for (std::size_t i = 0; i < stint_laps; ++i) {
            // The recorded laps alternate: entity 0 takes lap 0, entity 1 takes lap 1, entity 39
            // takes lap 1 again. Each entity is separate, but the lap data behind it is shared
            // through the pointer.
            entities.push_back(create_outing_lap(app, laps[i % 2], outing->id()));
            mark_complete(app, entities.back());
        }
        app.update(*outing,
                   [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = entities; });
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        // Puts the cursor on the time axis, so the values StintTraceFrame sets later are positions
        // in time rather than distance.
        app.update(app.global<CursorEntity>().entity,
                   [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
        docs::PersistedTelemetryWidgetRow saved;
        saved.widgets.push_back({two_channel_stint()});
        row = app.new_entity_with(TelemetryWidgetRow::from_persisted(saved, app));
        handle = test_app.open_window<RowHost>(
            {1400, 300}, [&](kui::Window&, kui::Context<RowHost>&) { return RowHost{*row}; });
        // The series arrive over several rounds, so tasks are run and a frame drawn until they are
        // all there. The 5 ms sleep gives other threads time to work. With 2000 rounds the wait
        // lasts at least ten seconds before giving up.
        for (int i = 0; i < 2000 && !stint_ready(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The loop can also end by running out of rounds, so the condition is asked once more.
        ready = stint_ready();
    }

    // True once the row's first widget shows a stint view whose frame has one group of 40 laps and
    // no null series among them. A missing content or another kind of view counts as not ready
    // yet, which lets the constructor poll this from the start.
    bool stint_ready() {
        const auto& content = row->read(app).widgets.front().read(app).content;
        const auto view = content ? content->downcast<widgets::StintView>() : std::nullopt;
        if (!view)
            return false;
        const auto& frame = view->read(app).frame();
        if (frame.groups.size() != 1 || frame.groups[0].size() != stint_laps)
            return false;
        for (const auto& lap : frame.groups[0])
            for (const auto& points : lap.points)
                if (!points)
                    return false;
        return true;
    }
};

// Built on the first call and then reused, because loading 40 laps is slow. Both benchmarks call
// it before their timed loop, so the loading never enters a figure, but state one leaves behind is
// seen by the other.
Session& session() {
    static Session s;
    return s;
}

void StintTraceFrame(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the stint's laps did not load");
        return;
    }
    std::size_t step = 0;
    for (auto _ : state) {
        // Steps through 0 to 49 and starts over at 0, so the cursor has a different value in each
        // successive frame.
        const double x = static_cast<double>(step++ % 50);
        s.app.update(s.app.global<CursorEntity>().entity,
                     [&](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        s.test_app.draw(s.handle);
    }
}
BENCHMARK(StintTraceFrame)->Unit(benchmark::kMillisecond);

// The first draw of the trace view: its caches emptied before every frame, so every lap is
// decimated whole and thinned again.
void StintTraceFrameWithEmptyCaches(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the stint's laps did not load");
        return;
    }
    // A ready session had a stint view in this widget, so the content and the downcast result are
    // dereferenced here without another check.
    const auto& content = s.row->read(s.app).widgets.front().read(s.app).content;
    const auto view = content->downcast<widgets::StintView>();
    for (auto _ : state) {
        // Emptying the caches happens inside the timed loop, so its cost is counted together with
        // the draw.
        s.app.update(*view, [](widgets::StintView& v, kui::Context<widgets::StintView>& cx) {
            v.reset_caches(cx.app());
            cx.notify();
        });
        s.test_app.draw(s.handle);
    }
    // Runs the tasks still queued after the last frame, outside the timing, since the session
    // lives on for other benchmarks.
    s.test_app.run_until_parked();
}
BENCHMARK(StintTraceFrameWithEmptyCaches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
