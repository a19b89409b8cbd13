// A track map coloured by speed over a one-hour outing (amg.ibt's records repeated for an hour,
// every lap of it selected): its first frame with the speed pieces drawn, from a new map view
// over laps already loaded (target at most 20 ms), the first frame of such a map (its paths,
// before the colours of the speeds computed in the background), and one frame when only the cursor
// moves (target at most 2 ms: the painted paths stay cached, the cars are drawn again). The same
// cursor move on a map colouring best sectors, which compares every lap's sector times again
// each frame. And the "multiple" layout over 17 of the hour's laps.

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"
#include "support/hour_recording.hpp"
#include "support/widget_app_state.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/view.hpp"
// Qt's headers come last: their keywords would clash with the framework's names.
#include <QCoreApplication>

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
namespace records = application::records::widgets;

// The laps of the hour recording against the same one-sector track as amg.ibt's.
std::vector<telemetry::LapPtr> hour_laps() {
    const auto track_laps = bench::amg_laps();
    if (track_laps.empty())
        return {};
    auto read = telemetry::read_ibt_file(bench::one_hour_recording().string());
    if (!read)
        return {};
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
    std::vector<telemetry::LapPtr> laps;
    for (telemetry::Lap& lap :
         telemetry::LapDetector::from_track(file, track_laps[0]->track()).detect_all_laps())
        laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    return laps;
}

records::PersistedTrackMapWidget speed_map(records::TrackMapChannelLayout layout) {
    records::PersistedTrackMapWidget map;
    map.color_mode = records::TrackMapColorMode::channel;
    map.channel_layout = layout;
    map.channel.emplace();
    map.channel->channel = telemetry::scripting::BaseChannel::Speed;
    map.channel_line_width = 6.0F;
    map.show_legend = true;
    return map;
}

struct MapHost {
    std::optional<kui::Entity<widgets::TrackMapView>> map;
    kui::AnyElement render(kui::Window&, kui::Context<MapHost>&) {
        auto root = kui::div().size_full();
        if (map)
            root.child(kui::to_any_view(*map));
        return kui::into_any(std::move(root));
    }
};

records::PersistedTrackMapWidget best_sectors_map() {
    records::PersistedTrackMapWidget map;
    map.color_mode = records::TrackMapColorMode::best_sectors;
    return map;
}

struct Session {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    std::optional<kui::Entity<FilesPanel>> panel;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<MapHost>> host;
    std::optional<kui::Entity<LoadedOuting>> outing;
    records::TrackMapChannelLayout layout;
    std::size_t laps = 0;
    bool ready = false;

    // Selects the first `selected` laps of the hour (every lap by default).
    explicit Session(
        records::TrackMapChannelLayout layout_ = records::TrackMapChannelLayout::highlighted,
        std::size_t selected = SIZE_MAX)
        : layout(layout_) {
        const auto loaded = hour_laps();
        if (loaded.size() < 2)
            return;
        bench::install_widget_app_state(app, loaded[0]->track());
        outing = app.new_entity_with(LoadedOuting{.name = "hour"});
        std::vector<kui::Entity<RevisionedLap>> entities;
        for (const auto& lap : loaded) {
            entities.push_back(create_outing_lap(app, lap, outing->id()));
            mark_complete(app, entities.back());
        }
        app.update(*outing,
                   [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = entities; });
        laps = std::min(selected, entities.size());
        for (std::size_t n = 0; n < laps; ++n)
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) {
                           select_lap(s, cx, LapHandle::of_lap(entities[n], *outing), 0);
                       });
        // The outing is loaded, so best sectors compare against its laps.
        panel = create_files_panel(app);
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        handle =
            test_app.open_window<MapHost>({900, 700}, [&](kui::Window&, kui::Context<MapHost>& cx) {
                host = cx.entity();
                return MapHost{};
            });
        // The window is shown before its frames are painted, so its layer images are kept.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        ready = show_new_map();
    }

    // A new map view in the window, drawn until its speed pieces (or its sector comparison) are
    // painted; or, with `first_frame`, only until a frame has painted every lap's path (the
    // speed colouring follows as the lap series come in from the background).
    bool show_new_map(bool best_sectors = false, bool first_frame = false) {
        const auto map = widgets::TrackMapView::create(
            app, best_sectors ? best_sectors_map() : speed_map(layout));
        app.update(*host, [&](MapHost& h, kui::Context<MapHost>& cx) {
            h.map = map;
            cx.notify();
        });
        for (int i = 0; i < 20000; ++i) {
            // Parking waits for the background work too (the laps' series): the first frame is
            // drawn as the window draws it, without waiting.
            if (!first_frame || i > 0)
                test_app.run_until_parked();
            test_app.draw(handle);
            const auto& frame = map.read(app).frame();
            const bool painted = !frame.panels.empty() && !frame.panels.front().bounds.empty();
            if (first_frame && frame.laps.size() == laps && painted)
                return true;
            // The highlighted lap is the one the layout colours; "multiple" colours every lap.
            const bool coloured =
                layout == records::TrackMapChannelLayout::multiple
                    ? std::ranges::all_of(frame.laps, &widgets::TrackMapLap::has_pieces)
                    : std::ranges::any_of(frame.laps, &widgets::TrackMapLap::has_pieces);
            if (frame.laps.size() == laps &&
                (best_sectors ? frame.best_sectors != nullptr : coloured))
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    AxisRange extent() {
        const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
        return cursor_extent(cursor, app).value_or(AxisRange{0, 1});
    }
};

// The two sessions each hold an app with its own platform windows; they live until the process
// ends, since tearing down one app's windows after the other's at exit crashes inside Qt.
Session& session() {
    static Session& s = *new Session;
    return s;
}

void TrackMapHourFirstDraw(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the hour recording gave no drawn map");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.show_new_map());
    state.counters["laps"] = static_cast<double>(s.laps);
}
BENCHMARK(TrackMapHourFirstDraw)->Unit(benchmark::kMillisecond);

// The first frame of a new map: every lap's path on the map, before its speed colours.
void TrackMapHourFirstFrame(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the hour recording gave no drawn map");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.show_new_map(false, true));
    state.counters["laps"] = static_cast<double>(s.laps);
}
BENCHMARK(TrackMapHourFirstFrame)->Unit(benchmark::kMillisecond);

void cursor_moves(Session& s, benchmark::State& state) {
    if (!s.ready) {
        state.SkipWithError("the hour recording gave no drawn map");
        return;
    }
    const auto [start, end] = s.extent();
    std::size_t step = 0;
    for (auto _ : state) {
        const double x = start + (end - start) * static_cast<double>(step++ % 997) / 997.0;
        s.app.update(s.app.global<CursorEntity>().entity,
                     [&](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        s.test_app.draw(s.handle);
    }
}

void TrackMapHourCursorMove(benchmark::State& state) {
    cursor_moves(session(), state);
}
BENCHMARK(TrackMapHourCursorMove)->Unit(benchmark::kMillisecond);

void TrackMapHourBestSectorsCursorMove(benchmark::State& state) {
    Session& s = session();
    if (s.ready && !s.show_new_map(true)) {
        state.SkipWithError("the best-sectors map drew no comparison");
        return;
    }
    cursor_moves(s, state);
    (void)s.show_new_map();  // the speed map again, for the benchmarks after this one
}
BENCHMARK(TrackMapHourBestSectorsCursorMove)->Unit(benchmark::kMillisecond);

// The "multiple" layout, every lap a panel of its own coloured by speed, over 17 laps of the
// hour: the first frame with every panel coloured (target 20 ms) and a cursor move (target 2 ms).
Session& multiple_session() {
    static Session& s = *new Session(records::TrackMapChannelLayout::multiple, 17);
    return s;
}

void TrackMapMultipleOf17LapsFirstDraw(benchmark::State& state) {
    Session& s = multiple_session();
    if (!s.ready) {
        state.SkipWithError("the hour recording gave no drawn map");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.show_new_map());
    state.counters["laps"] = static_cast<double>(s.laps);
}
BENCHMARK(TrackMapMultipleOf17LapsFirstDraw)->Unit(benchmark::kMillisecond);

void TrackMapMultipleOf17LapsCursorMove(benchmark::State& state) {
    cursor_moves(multiple_session(), state);
}
BENCHMARK(TrackMapMultipleOf17LapsCursorMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
