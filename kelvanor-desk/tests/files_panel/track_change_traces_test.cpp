// A track change seen from a plot beside the real files panel: the plot keeps drawing the old
// laps while the new ones are detected and its traces rebuilt, draws the new laps from the
// commit on (their series as they are computed), and is left as it was when the change is
// refused or undone.

#include "kelvanor-desk/files_panel/track_change_traces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/files_panel/track_command_stage.hpp"
#include "kelvanor-desk/files_panel/track_commands.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;
namespace saved_plot = application::records::plot;

constexpr auto step_time = std::chrono::milliseconds(1);

telemetry::FileHandle circuit_outing(int laps) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    return builder.build();
}

// The circle's track with its finish line `finish_degrees` on and its sectors from `sector_degrees`
// on, a third of a lap apart.
std::shared_ptr<const telemetry::Track> circuit_track_at(double finish_degrees,
                                                         double sector_degrees, std::string name) {
    const CircuitSpec spec;
    std::vector<telemetry::Point> outline;
    for (int k = 0; k <= spec.outline_points; ++k)
        outline.push_back(telemetry::testing::circuit_point(
            spec, finish_degrees + 360.0 * k / spec.outline_points));
    std::vector<telemetry::Sector> sectors;
    for (double angle : {sector_degrees, sector_degrees + 120.0, sector_degrees + 240.0})
        sectors.push_back(
            telemetry::Sector{std::nullopt, telemetry::testing::circuit_point(spec, angle)});
    const auto finish = telemetry::testing::circuit_point(spec, finish_degrees);
    return std::make_shared<const telemetry::Track>(finish.lat, finish.lon, std::move(outline),
                                                    std::move(sectors), std::move(name));
}

PersistedTelemetryPlot speed_plot(bool every_lap) {
    saved_plot::PersistedTelemetryPlotAxis axis;
    axis.name = "Speed";
    axis.min_auto = axis.max_auto = true;
    saved_plot::PersistedTelemetryPlotChannel trace;
    trace.channel = telemetry::scripting::BaseChannel::Speed;
    axis.channels.push_back(trace);
    axis.channels.push_back(trace);  // two traces, rebuilt one after the other
    saved_plot::PersistedTelemetryPlotAxis delta;
    delta.name = "Delta";
    delta.min_auto = delta.max_auto = true;
    trace.channel = telemetry::scripting::ComputedChannel::DeltaT;  // measured on the reference
    delta.channels.push_back(trace);
    PersistedTelemetryPlot saved;
    saved.height = 260.0F;
    if (every_lap)
        saved.laps = application::records::widgets::DrawnLaps::all;
    saved.axes.push_back(std::move(axis));
    saved.axes.push_back(std::move(delta));
    return saved;
}

// One drawn lap of one trace: its identity and where its series ends on the time axis (none
// while the lap has no series).
struct DrawnLap {
    std::uint64_t lap = 0;
    std::optional<double> series_end{};
    friend bool operator==(const DrawnLap&, const DrawnLap&) = default;
};

// The files panel with a speed plot beside it, over the outings' laps on the time axis; the plot
// draws the selected laps, or every lap of the enabled outings.
struct PlotBesidePanel {
    explicit PlotBesidePanel(bool every_lap = false) : every_lap(every_lap) {}

    bool every_lap = false;
    std::optional<kui::Entity<TelemetryPlot>> plot;
    PanelWindow w{
        {1200, 700}, [this](kui::App& app) {
            app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
            app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
                set_axis(c, cx, CursorAxis::time);
            });
            plot = TelemetryPlot::create(app, speed_plot(every_lap),
                                         std::make_shared<traces::AppTraceEnvironment>(app));
            return kui::to_any_view(*plot);
        }};

    // What each trace draws now.
    std::vector<std::vector<DrawnLap>> drawn() {
        std::vector<std::vector<DrawnLap>> all;
        w.app.update(*plot, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>&) {
            for (PlotAxisTraces& axis : p.axes())
                for (traces::ChannelTrace& trace : axis.traces) {
                    std::vector<DrawnLap> laps;
                    for (const traces::TraceLap& lap : trace.drawn_laps()) {
                        const traces::LapSeries* series = trace.lap_series(lap);
                        laps.push_back({.lap = lap.identity});
                        if (series && !series->points().empty())
                            laps.back().series_end = series->points().back().first;
                    }
                    all.push_back(std::move(laps));
                }
        });
        return all;
    }
    // Every trace draws exactly these laps, each with its series.
    bool draws_series_of(const std::vector<kui::EntityId>& laps) {
        return draws(laps, /*with_series=*/true);
    }
    // Every trace draws exactly these laps, their series computed or not.
    bool draws_laps(const std::vector<kui::EntityId>& laps) {
        return draws(laps, /*with_series=*/false);
    }
    bool draws(const std::vector<kui::EntityId>& laps, bool with_series) {
        for (const auto& trace : drawn()) {
            if (trace.size() != laps.size())
                return false;
            for (const DrawnLap& lap : trace)
                if ((with_series && !lap.series_end) ||
                    std::none_of(laps.begin(), laps.end(), [&](auto id) { return id == lap.lap; }))
                    return false;
        }
        return true;
    }
    void wait_for_series(const std::vector<kui::EntityId>& laps) {
        for (int i = 0; i < 500 && !(w.settle(), draws_series_of(laps)); ++i) {
            w.test_app.advance_clock(step_time);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(draws_series_of(laps));
    }
    std::vector<kui::EntityId> selected_laps() {
        std::vector<kui::EntityId> ids;
        for (const auto& entry : w.selection().entries)
            ids.push_back(entry.lap.id());
        return ids;
    }
    // Every lap a plot of every lap draws: the outing's laps, then its optimal lap and the global
    // optimal lap once they are computed.
    std::vector<kui::EntityId> laps_of_every_lap_plot(const kui::Entity<LoadedOuting>& outing) {
        std::vector<kui::EntityId> ids;
        for (const auto& lap : w.app.read(outing).laps)
            ids.push_back(lap.id());
        const auto computed = [&](const kui::Entity<OptimalLapEntity>& lap) {
            return w.app.read(lap).lap.has_value();
        };
        if (const auto& optimal = w.app.read(outing).optimal; optimal && computed(*optimal))
            ids.push_back(optimal->id());
        if (computed(w.state().global_optimal_lap))
            ids.push_back(w.state().global_optimal_lap.id());
        return ids;
    }
    // An outing timed against the circle's track with its two middle laps selected.
    kui::Entity<LoadedOuting> outing_with_two_selected_laps() {
        track_state::set_track(CurrentTrack{.track = circuit_track_at(0.0, 0.0, "Circle")}, false,
                               false, w.app);
        w.settle();
        auto outing = w.add(circuit_outing(3), "outing");
        const auto laps = w.app.read(outing).laps;
        EXPECT_GE(laps.size(), 4u);
        w.click(*w.lap_row(laps.at(1).id()));
        w.click(*w.lap_row(laps.at(2).id()));
        if (every_lap) {
            for (int i = 0; i < 500 && laps_of_every_lap_plot(outing).size() < laps.size() + 2;
                 ++i) {
                w.settle();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_EQ(laps_of_every_lap_plot(outing).size(), laps.size() + 2)
                << "both optimal laps";
            wait_for_series(laps_of_every_lap_plot(outing));
        } else {
            wait_for_series(selected_laps());
        }
        return outing;
    }
};

using ChangeResult = std::optional<std::expected<void, application::ApplicationError>>;

TEST(TrackChangeTraces, ThePlotDrawsTheOldLapsUntilTheCommitAndTheNewLapsFromIt) {
    PlotBesidePanel f;
    auto outing = f.outing_with_two_selected_laps();
    const auto old_laps = f.selected_laps();
    // An offset lap: the delta trace measures it shifted against the reference.
    f.w.app.update(f.w.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       set_presentation(s, cx, old_laps[1], s.entries[1].color_index, 1.5, 0);
                   });
    f.wait_for_series(old_laps);

    ChangeResult result;
    std::vector<std::vector<DrawnLap>> at_commit;
    std::vector<kui::EntityId> selected_at_commit;
    change_track(f.w.app, {.track = CurrentTrack{.track = circuit_track_at(90.0, 90.0, "Shifted")}},
                 [&](auto r) {
                     result = r;
                     at_commit = f.drawn();
                     selected_at_commit = f.selected_laps();
                 });
    int samples = 0;
    for (int i = 0; i < 2000 && !result; ++i) {
        f.w.settle();
        if (result)
            break;
        // Between two steps the plot still draws the old laps, each with its whole series.
        ASSERT_TRUE(f.draws_series_of(old_laps)) << "after " << samples << " samples";
        ++samples;
        f.w.test_app.advance_clock(step_time);
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().message;
    EXPECT_GT(samples, 2) << "the traces are rebuilt over several steps";

    // At the commit every trace draws the carried laps. Their series are computed from then on:
    // until the commit a change may still be refused or dropped, and computes nothing.
    ASSERT_EQ(selected_at_commit.size(), 2u);
    for (auto id : selected_at_commit)
        EXPECT_TRUE(
            std::none_of(old_laps.begin(), old_laps.end(), [&](auto o) { return o == id; }));
    ASSERT_EQ(at_commit.size(), 3u);
    for (const auto& trace : at_commit) {
        ASSERT_EQ(trace.size(), 2u);
        for (const DrawnLap& lap : trace)
            EXPECT_FALSE(lap.series_end.has_value()) << "computed before the commit";
    }
    f.wait_for_series(selected_at_commit);
    const auto computed = f.drawn();
    for (std::size_t t = 0; t < 2; ++t) {  // the speed traces
        for (const DrawnLap& lap : computed[t]) {
            const auto& laps = f.w.app.read(outing).laps;
            auto entity = std::find_if(laps.begin(), laps.end(),
                                       [&](const auto& l) { return l.id() == lap.lap; });
            ASSERT_NE(entity, laps.end()) << "a lap of the re-detected outing";
            const double duration = lap_snapshot(f.w.app, *entity)->duration();
            EXPECT_NEAR(*lap.series_end, duration, 0.11) << "the new lap's own series";
        }
    }
    f.w.settle();
    EXPECT_EQ(f.drawn(), computed) << "nothing is computed again";
}

TEST(TrackChangeTraces, APlotOfEveryLapDrawsEveryNewLapWithItsSeriesAfterTheCommit) {
    PlotBesidePanel f(/*every_lap=*/true);
    auto outing = f.outing_with_two_selected_laps();
    const auto lap_ids = [&] { return f.laps_of_every_lap_plot(outing); };
    const auto old_laps = lap_ids();
    ASSERT_GT(old_laps.size(), 2u) << "more laps drawn than selected";
    f.wait_for_series(old_laps);

    ChangeResult result;
    change_track(f.w.app, {.track = CurrentTrack{.track = circuit_track_at(90.0, 90.0, "Shifted")}},
                 [&](auto r) { result = r; });
    for (int i = 0; i < 4000 && !result; ++i) {
        f.w.settle();
        if (result)
            break;
        ASSERT_TRUE(f.draws_series_of(old_laps)) << "between two steps";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.w.test_app.advance_clock(step_time);
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().message;
    const auto new_laps = lap_ids();
    EXPECT_NE(new_laps, old_laps);
    f.w.settle();
    EXPECT_TRUE(f.draws_laps(new_laps)) << "every new lap from the first frame on";
    f.wait_for_series(new_laps);
    const auto computed = f.drawn();
    f.w.settle();
    EXPECT_EQ(f.drawn(), computed) << "nothing is computed again";
}

// An axis takes its unit from the selected laps: a plot drawing every lap has one while laps
// are selected and none once the selection is empty, though it still draws every lap (so a
// reference line with a unit is not placed on it).
TEST(TrackChangeTraces, APlotOfEveryLapShowsNoUnitWithoutSelectedLaps) {
    PlotBesidePanel f(/*every_lap=*/true);
    auto outing = f.outing_with_two_selected_laps();
    const TelemetryPlot& plot = f.w.app.read(*f.plot);
    EXPECT_EQ(plot.axis_display_unit_at(0),
              telemetry::ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour));
    for (const kui::EntityId lap : f.selected_laps())
        f.w.app.update(f.w.app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, lap, 0); });
    f.w.settle();
    EXPECT_TRUE(f.selected_laps().empty());
    EXPECT_TRUE(f.draws_laps(f.laps_of_every_lap_plot(outing)));
    EXPECT_EQ(f.w.app.read(*f.plot).axis_display_unit_at(0), std::nullopt);
}

TEST(TrackChangeTraces, ASelectionChangeBetweenStepsRefusesAndLeavesLapsAndTraces) {
    PlotBesidePanel f;
    auto outing = f.outing_with_two_selected_laps();
    const auto laps_before = f.w.app.read(outing).laps;
    const auto generation = current_track_generation(f.w.app);

    ChangeResult result;
    change_track(f.w.app,
                 {.track = CurrentTrack{.track = circuit_track_at(90.0, 90.0, "Shifted")},
                  .install_track = true},
                 [&](auto r) { result = r; });
    f.w.settle();  // the laps are detected and the traces' rebuild has begun
    ASSERT_FALSE(result.has_value()) << "still rebuilding the traces";
    f.w.click(*f.w.lap_row(laps_before.at(3).id()));
    const auto selected = f.selected_laps();
    ASSERT_EQ(selected.size(), 3u);
    for (int i = 0; i < 200 && !result; ++i) {
        f.w.test_app.advance_clock(step_time);
        f.w.settle();
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().message, selection_presentation_changed_message);
    EXPECT_EQ(f.w.app.read(outing).laps, laps_before);
    EXPECT_EQ(current_track_generation(f.w.app), generation);
    EXPECT_EQ(f.selected_laps(), selected);
    f.wait_for_series(selected);  // the plot follows the user's own selection, old laps only
}

// A trace may draw every available lap, so a change over more available laps than a context
// holds is refused before any trace is rebuilt, and the outing keeps its laps.
TEST(TrackChangeTraces, AChangeOverMoreThan128AvailableLapsIsRefusedAtItsStart) {
    PlotBesidePanel f(/*every_lap=*/true);
    track_state::set_track(CurrentTrack{.track = circuit_track_at(0.0, 0.0, "Circle")}, false,
                           false, f.w.app);
    f.w.settle();
    auto outing = f.w.add(circuit_outing(128), "outing");
    const auto laps_before = f.w.app.read(outing).laps;
    ASSERT_GT(laps_before.size(), traces::kMostContextAvailableLaps);

    ChangeResult result;
    change_track(f.w.app, {.track = CurrentTrack{.track = circuit_track_at(90.0, 90.0, "Shifted")}},
                 [&](auto r) { result = r; });
    for (int i = 0; i < 2000 && !result; ++i) {
        f.w.test_app.advance_clock(step_time);
        f.w.settle();
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(result->error().message, traces::context_limit_error().message);
    EXPECT_EQ(f.w.app.read(outing).laps, laps_before);
}

// A change prepared by the worker, its check refusing from the `refuse_from`th call on (0: never)
// and its commit held and then dropped when `drop_commit` is set.
struct WorkerChange {
    int checks = 0;
    ChangeResult result;
    std::function<void()> held_commit;
};

void run_worker_change(PlotBesidePanel& f, WorkerChange& change, int refuse_from, bool drop_commit,
                       const std::vector<kui::EntityId>& shown) {
    WorkerTrackChange options{
        .check = [&change, refuse_from]() -> std::expected<void, application::ApplicationError> {
            if (++change.checks >= refuse_from && refuse_from > 0)
                return std::unexpected(application::ApplicationError::make(
                    application::ErrorCode::unavailable, track_playback_message));
            return {};
        }};
    if (drop_commit)
        options.on_ready = [&change](std::function<void()> commit) {
            change.held_commit = std::move(commit);
        };
    change_track_with_worker(
        f.w.app, {.track = CurrentTrack{.track = circuit_track_at(90.0, 90.0, "Shifted")}},
        std::move(options), [&change](auto r) { change.result = r; });
    for (int i = 0; i < 4000 && !change.result && !change.held_commit; ++i) {
        EXPECT_TRUE(f.draws_series_of(shown));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.w.test_app.advance_clock(step_time);
        f.w.settle();
    }
}

TEST(TrackChangeTraces, ARefusalBetweenTheTracesStepsOrADroppedCommitLeavesEverything) {
    PlotBesidePanel f;
    testing::ServiceThread service;
    f.w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    const testing::PanelPublication publication(f.w.app, service);
    auto outing = f.outing_with_two_selected_laps();
    const auto laps_before = f.w.app.read(outing).laps;
    const auto selected = f.selected_laps();
    const auto generation = current_track_generation(f.w.app);
    const auto unchanged = [&] {
        EXPECT_EQ(f.w.app.read(outing).laps, laps_before);
        EXPECT_EQ(f.selected_laps(), selected);
        EXPECT_EQ(current_track_generation(f.w.app), generation);
        f.w.settle();
        EXPECT_TRUE(f.draws_series_of(selected));
    };

    {
        SCOPED_TRACE("refused while the traces are rebuilt");
        WorkerChange change;
        run_worker_change(f, change, 3, false, selected);
        ASSERT_TRUE(change.result.has_value());
        ASSERT_FALSE(change.result->has_value());
        EXPECT_EQ(change.result->error().message, track_playback_message);
        EXPECT_GE(change.checks, 3) << "checked before every step";
        unchanged();
    }
    {
        SCOPED_TRACE("commit handed over and dropped");
        WorkerChange change;
        run_worker_change(f, change, 0, true, selected);
        ASSERT_TRUE(change.held_commit);
        change.held_commit = nullptr;
        f.w.settle();
        EXPECT_FALSE(change.result.has_value());
        unchanged();
    }
}

// The published state a command is prepared against.
application::PublishedSnapshot published(const kui::App& app) {
    application::PublishedSnapshot snapshot;
    auto tracks = capture_tracks_publication(app);
    snapshot.payloads["tracks"] = application::Payload::of(tracks);
    snapshot.documents["tracks"] = std::make_shared<const Json>(tracks_document(*tracks));
    snapshot.documents["workspace"] = std::make_shared<const Json>(
        Json{{"revision", 0}, {"pages", Json::array({{{"id", "0"}, {"items", Json::array()}}})}});
    return snapshot;
}

// Runs a prepared command's stage as the foreground loop does, the clock moving on between
// steps; after each step the plot must draw `laps` (the laps before the command).
std::expected<application::UiCommitReceipt, application::ApplicationError> run_stage(
    PlotBesidePanel& f, std::shared_ptr<const PreparedTrackCommand> command,
    const std::vector<kui::EntityId>& laps) {
    auto stage = make_track_command_stage(std::move(command));
    application::UiCommitRequest call;
    for (int step = 0; step < 4000; ++step) {
        auto advanced = stage->advance(f.w.window, f.w.app);
        if (advanced.final)
            return std::unexpected(*advanced.final->error);
        if (advanced.ready) {
            auto committed = stage->commit(call, f.w.window, f.w.app);
            if (committed.error)
                return std::unexpected(*committed.error);
            return committed.receipt;
        }
        EXPECT_TRUE(f.draws_series_of(laps));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.w.test_app.advance_clock(step_time);
        f.w.settle();
    }
    return std::unexpected(
        application::ApplicationError::make(application::ErrorCode::internal, "never ready"));
}

TEST(TrackChangeTraces, AnAssistantTrackChangeAndItsUndoRebuildTheTracesBothWays) {
    PlotBesidePanel f;
    testing::ServiceThread service;
    f.w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    const testing::PanelPublication publication(f.w.app, service);
    install_playback_controls(f.w.app);
    const auto tracker = application::Responsiveness::create();
    f.w.app.set_global(ApplicationBridge{.responsiveness = tracker,
                                         .publication = nullptr,
                                         .main_window = f.w.handle,
                                         .publications = nullptr,
                                         .commits = nullptr,
                                         .host = nullptr});
    auto outing = f.outing_with_two_selected_laps();
    const auto laps_before = f.w.app.read(outing).laps;
    const auto selected_before = f.selected_laps();

    // The same finish line with other sectors: every lap keeps its boundaries.
    const Json arguments = {
        {"expected_revision", current_track_generation(f.w.app)},
        {"expected_workspace_revision", 0},
        {"track",
         {{"kind", "definition"},
          {"track", telemetry::track_to_json_value(*circuit_track_at(0.0, 60.0, "Sectors"))}}}};
    auto command =
        prepare_set_active(published(f.w.app),
                           {.feature = "tracks", .operation = "set_active", .arguments = arguments},
                           application::Uuid::nil());
    ASSERT_TRUE(command.has_value()) << command.error().message;
    f.w.settle();
    auto done = run_stage(f, *command, selected_before);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    const auto selected_after = f.selected_laps();
    ASSERT_EQ(selected_after.size(), 2u);
    EXPECT_NE(selected_after, selected_before);
    EXPECT_TRUE(f.draws_laps(selected_after)) << "at the commit";
    // The rebuild's steps are in the step timings in the change's order: the new lap entities
    // (8), each rebuilt outing taken up (10), the carried selection and the owners' traces
    // collected (1), a trace's laps checked (3) and their caches warmed (4), by the traces
    // collected so far and the lap, and the other parts once the traces are ready (14).
    std::vector<int> firsts;
    const auto& ring = tracker->ui_steps;
    for (std::uint64_t i = 0; i < ring.count.load(); ++i) {
        const std::uint64_t slot = ring.slots[i % ring.slots.size()].load();
        const int phase = static_cast<int>((slot >> 32) & 0xff);
        if (phase == 4) {
            EXPECT_LT((slot >> 40) & 0xff, 2u) << "two selected laps";
        }
        if (std::find(firsts.begin(), firsts.end(), phase) == firsts.end())
            firsts.push_back(phase);
    }
    EXPECT_EQ(firsts, (std::vector<int>{8, 10, 1, 3, 4, 14}));

    f.wait_for_series(selected_after);
    // The outing's laps are published for the track installed before the undo changes it again.
    ASSERT_TRUE(testing::wait_for_track_publication(f.w.test_app));
    auto undo = prepare_track_recovery(published(f.w.app), **command, {{"direction", "backward"}},
                                       application::Uuid::nil());
    ASSERT_TRUE(undo.has_value()) << undo.error().message;
    auto undone = run_stage(f, *undo, selected_after);
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    const auto& laps = f.w.app.read(outing).laps;
    ASSERT_EQ(laps.size(), laps_before.size());
    const auto selected_undone = f.selected_laps();
    ASSERT_EQ(selected_undone.size(), 2u);
    EXPECT_EQ(selected_undone[0], laps[1].id());
    EXPECT_EQ(selected_undone[1], laps[2].id());
    EXPECT_TRUE(f.draws_laps(selected_undone)) << "at the commit";
    f.wait_for_series(selected_undone);
}

}  // namespace
}  // namespace kelvanor::desk
