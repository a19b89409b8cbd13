/*
 * Checks when a channel trace computes, keeps, drops and reads the series of its laps. The tests
 * change a fake environment that the trace keeps reading, then call a resync, a refresh or a read
 * on the trace, which decides there and then which laps need a computation. Results arrive only
 * when the app is run until it is parked, so checks placed before that see a loading trace and
 * checks after it see the series. Three counters tell the outcomes apart: computations started,
 * the version of the drawn data, and the generation, which rises when the trace takes over new
 * settings or fixed laps.
 */
#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using test::FakeEnvironment;

using telemetry::LapAxis;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;

PersistedTelemetryPlotChannel record_of(Channel channel) {
    PersistedTelemetryPlotChannel record;
    record.channel = std::move(channel);
    return record;
}

struct TraceFixture : ::testing::Test {
    kui::TestApp app;
    FakeEnvironment environment;

    // The flag makes the trace load its selected laps while it is being built, so a test sees
    // computations started before any refresh. With false, nothing is loaded until a caller asks.
    ChannelTrace trace_of(Channel channel) {
        return ChannelTrace(record_of(std::move(channel)), true, app.app(), environment);
    }
};

TEST_F(TraceFixture, LoadsEachDrawnLapOnceAndAnUnchangedRefreshCostsNothing) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    // Two laps are selected, and both computations were started by the constructor; none has
    // delivered yet.
    EXPECT_EQ(trace.computations_started(), 2u);
    EXPECT_TRUE(trace.loading());
    app.run_until_parked();
    EXPECT_FALSE(trace.loading());
    ASSERT_NE(trace.lap_series(environment.all[0]), nullptr);
    ASSERT_NE(trace.lap_series(environment.all[1]), nullptr);
    const std::uint64_t version = trace.version();
    EXPECT_EQ(version, 2u) << "one bump per installed result";
    // Each cache still matches the inputs it was computed from, so the refresh neither starts a
    // computation nor raises the version.
    trace.refresh_series(trace.drawn_laps(), true);
    app.run_until_parked();
    EXPECT_EQ(trace.computations_started(), 2u);
    EXPECT_EQ(trace.version(), version);
}

TEST_F(TraceFixture, DrawingAllLapsAddsTheEnabledOutingsLapsAtMost128) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    EXPECT_FALSE(trace.sync_extra_laps()) << "a trace of the selected laps has no extra laps";
    trace.set_laps(DrawnLaps::All);
    // Changing which laps are drawn does not fetch them; the sync does, and its result tells
    // whether the list of extra laps changed.
    ASSERT_TRUE(trace.sync_extra_laps());
    // The extra laps list holds the selected laps too, and repeats are left out only when the
    // drawn laps are put together.
    EXPECT_EQ(trace.extra_laps(), environment.all);
    EXPECT_EQ(trace.drawn_laps().size(), environment.all.size()) << "selected laps are not twice";
    // The two selected laps were computed before and keep their caches, so only the laps that
    // joined add to the count.
    EXPECT_EQ(trace.computations_started(), environment.all.size());
    app.run_until_parked();
    EXPECT_NE(trace.lap_series(environment.all.back()), nullptr);
    EXPECT_FALSE(trace.sync_extra_laps()) << "the same laps in the same order change nothing";

    std::vector<TraceLap> many;
    for (std::uint64_t id = 1; id <= 200; ++id)
        many.push_back({TraceLapKind::Recorded, id});
    environment.enabled = many;
    ASSERT_TRUE(trace.sync_extra_laps());
    // The first laps in the environment's order are kept: of the identities 1 to 200, those from 1
    // to 128 stay and the rest are cut off.
    EXPECT_EQ(trace.extra_laps().size(), 128u);
    EXPECT_EQ(trace.extra_laps().back().identity, 128u);
    // A table's trace gives values to every lap of its scope.
    trace.set_extra_lap_limit(std::nullopt);
    ASSERT_TRUE(trace.sync_extra_laps());
    EXPECT_EQ(trace.extra_laps(), many);
    // A new limit takes effect at the next sync, which cuts the 200 laps back to 128 and reports a
    // change although the environment's list is the same.
    trace.set_extra_lap_limit(plot_extra_lap_limit);
    ASSERT_TRUE(trace.sync_extra_laps());
    EXPECT_EQ(trace.extra_laps().size(), 128u);

    // With only the selected laps drawn, the next sync empties the extra laps and reports that
    // once; the one after it finds nothing left to change.
    trace.set_laps(DrawnLaps::Selected);
    EXPECT_TRUE(trace.sync_extra_laps());
    EXPECT_TRUE(trace.extra_laps().empty());
    EXPECT_EQ(trace.drawn_laps(), environment.selected);
    EXPECT_FALSE(trace.sync_extra_laps());
}

// Short lists are searched, long ones sorted: both keep the first of each lap, in order.
TEST_F(TraceFixture, ExtraLapsAreDrawnOnceEachInTheirOrderAfterTheSelectedLaps) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    const std::vector<TraceLap> selected = trace.drawn_laps();
    ASSERT_FALSE(selected.empty());
    for (const std::size_t count :
         {std::size_t{5}, std::size_t{32}, std::size_t{33}, std::size_t{300}}) {
        std::vector<TraceLap> extras;
        // The modulus is smaller than the count, so identities repeat and do not come in sorted
        // order. For 5 laps it is 3, which gives 1000, 1002, 1001, 1000, 1002.
        for (std::size_t i = 0; i < count; ++i)
            extras.push_back({TraceLapKind::Recorded, 1000 + (i * 7919) % (count / 2 + 1)});
        // Both selected laps are mixed in as well, one at the end and one a third of the way in.
        // They must keep their places at the front and not appear again.
        extras.push_back(selected.front());
        extras.insert(extras.begin() + static_cast<std::ptrdiff_t>(count / 3), selected.back());
        // The expected list is built by plain search at every length, so it does not depend on how
        // the trace removes repeats. For 5 extra laps it is the selected laps followed by 1000,
        // 1002 and 1001.
        std::vector<TraceLap> expected = selected;
        for (const TraceLap& lap : extras)
            if (std::find(expected.begin(), expected.end(), lap) == expected.end())
                expected.push_back(lap);
        trace.set_extra_laps(extras);
        const std::vector<TraceLap> drawn = trace.drawn_laps();
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(drawn.size(), expected.size()) << count << " extra laps";
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(drawn[i].identity, expected[i].identity) << count << " extra laps, at " << i;
    }
}

TEST_F(TraceFixture, UnitSystemAndReferenceLapChangesRecomputeExactlyOnce) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    const TraceLap lap = environment.all[1];
    // The point is copied because the recomputation replaces the series it comes from.
    const auto [x, kmh] = trace.lap_series(lap)->points()[200];

    environment.units = UnitSet::Imperial;
    // The resync starts the new computations, and the refresh right after it must recognise them
    // as already running for these inputs instead of starting them again.
    trace.resync_selection();
    trace.refresh_series(trace.drawn_laps(), true);  // a view's next frame
    app.run_until_parked();
    trace.refresh_series(trace.drawn_laps(), true);
    // Two computations from the start and two for the new units; neither of the refreshes added
    // any.
    EXPECT_EQ(trace.computations_started(), 4u);
    // The same x is read before and after, so only the unit differs: a mile is 1.609344 km, so
    // 160.9344 km/h would read as 100 mph.
    EXPECT_NEAR(trace.lap_series(lap)->value_at(x).value(), kmh / 1.609344, 1e-9);

    environment.reference = environment.all[0];
    // An explicit resync computes every drawn lap again, even for speed, which does not depend on
    // the reference lap. The refresh made for each frame is more selective.
    trace.resync_selection();
    app.run_until_parked();
    trace.refresh_series(trace.drawn_laps(), true);
    EXPECT_EQ(trace.computations_started(), 6u);
    // One generation for each of the two resyncs; the refreshes in between do not count.
    EXPECT_EQ(trace.generation(), 2u);
}

// Each of the two one-time synchronisations brings the trace up to date with the context once:
// asked for again it does nothing, and none never runs.
TEST_F(TraceFixture, EachOneTimeSettingsSyncRunsOnce) {
    struct ByteCase {
        std::uint8_t byte;
        SettingsSync selects;
    };
    // The byte 255 selects the same sync as 2, so a value beyond the known ones still gives a
    // defined choice, while 0 alone gives none.
    for (const ByteCase& c :
         {ByteCase{0, SettingsSync::none}, ByteCase{1, SettingsSync::first},
          ByteCase{2, SettingsSync::second}, ByteCase{255, SettingsSync::second}})
        EXPECT_EQ(settings_sync_of(c.byte), c.selects) << int(c.byte);

    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    environment.units = UnitSet::Imperial;
    // The trace works with its own copy of the settings, so the new units stay unseen until a sync
    // runs, and asking for none must not take them over.
    EXPECT_FALSE(trace.sync_settings(SettingsSync::none));
    EXPECT_EQ(trace.unit_system(), UnitSet::Metric);
    EXPECT_EQ(trace.generation(), 0u);

    ASSERT_TRUE(trace.sync_settings(SettingsSync::first));
    EXPECT_TRUE(trace.settings_synced(SettingsSync::first));
    EXPECT_FALSE(trace.settings_synced(SettingsSync::second));
    EXPECT_EQ(trace.unit_system(), UnitSet::Imperial);
    EXPECT_EQ(trace.generation(), 1u);

    // The axis and the reference change before the first sync is asked for again, so a second run
    // of it would show in the axis and the generation.
    environment.axis = LapAxis::Time;
    environment.reference = environment.all[0];
    EXPECT_FALSE(trace.sync_settings(SettingsSync::first)) << "taken once only";
    EXPECT_EQ(trace.x_axis(), LapAxis::Distance);
    EXPECT_EQ(trace.generation(), 1u);

    // The second sync is tracked apart from the first and can still run. It takes over both
    // waiting changes at once and so adds a single generation.
    ASSERT_TRUE(trace.sync_settings(SettingsSync::second));
    EXPECT_EQ(trace.x_axis(), LapAxis::Time);
    EXPECT_EQ(trace.reference_lap(), environment.all[0]);
    EXPECT_EQ(trace.generation(), 2u);
    EXPECT_FALSE(trace.sync_settings(SettingsSync::second));
}

TEST_F(TraceFixture, PruningDropsLapsNoLongerDrawn) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    const std::uint64_t version = trace.version();
    // Without pruning, the list only says which laps to bring up to date. The other lap keeps its
    // cache, and nothing drawn has changed, so the version stays.
    trace.refresh_series({environment.all[0]}, false);
    EXPECT_NE(trace.lap_cache(environment.all[1]), nullptr) << "kept without pruning";
    EXPECT_EQ(trace.version(), version);
    // With pruning, the list is all that may remain. Dropping a cache changes what is drawn, so
    // the version rises although nothing was computed.
    trace.refresh_series({environment.all[0]}, true);
    EXPECT_EQ(trace.lap_cache(environment.all[1]), nullptr);
    EXPECT_EQ(trace.version(), version + 1);
}

// A lap that leaves the drawn laps and comes back is drawn from its kept cache while nothing it
// was computed from changed; only the latest two laps to leave are kept.
TEST_F(TraceFixture, ALapComingBackIsComputedAgainOnlyWhenItsInputsChanged) {
    struct Case {
        const char* name;
        bool move_revision;       // the lap's data changed while it was away
        std::size_t others_left;  // laps that left after it
        std::uint64_t computations;
    };
    const Case cases[] = {
        {"unchanged", false, 0, 0},
        {"its data changed", true, 0, 1},
        {"one more lap left", false, 1, 0},
        {"two more laps left", false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has an environment of its own, since the revision and the selected laps it
        // changes must not reach the next case.
        FakeEnvironment env;
        env.selected = {env.all[0], env.all[1], env.all[2], env.all[3]};
        ChannelTrace trace(record_of(BaseChannel::Speed), true, app.app(), env);
        app.run_until_parked();
        const TraceLap lap = env.all[0];
        std::vector<TraceLap> drawn = env.selected;
        // A lap leaves when a pruning refresh runs without it. Each lap leaves in a refresh of its
        // own, which sets the order in which they left.
        const auto leave = [&](const TraceLap& gone) {
            std::erase(drawn, gone);
            trace.refresh_series(drawn, true);
        };
        // The lap under test leaves first. If laps 1 and 2 follow it, those are the latest two and
        // its own cache is gone, so it needs one computation; if only lap 1 follows, both caches
        // are kept and it needs none.
        leave(lap);
        for (std::size_t i = 0; i < c.others_left; ++i)
            leave(env.all[1 + i]);
        // The data changes only after the lap has left, so the kept cache is still there but was
        // computed from an older revision and may not be used.
        if (c.move_revision)
            ++env.laps[lap.identity].revision;
        // The count is taken after the laps have left, so the difference below is only what the
        // lap's return costs.
        const std::uint64_t started = trace.computations_started();
        drawn.push_back(lap);
        trace.refresh_series(drawn, true);
        app.run_until_parked();
        EXPECT_EQ(trace.computations_started() - started, c.computations);
        EXPECT_NE(trace.lap_series(lap), nullptr);
    }
}

TEST_F(TraceFixture, ReferenceChannelsWithoutAReferenceLapDrawNothing) {
    ChannelTrace delta = trace_of(ComputedChannel::DeltaT);
    // A delta needs a lap to compare with, so without one no computation is started, not even one
    // that would come back empty.
    EXPECT_EQ(delta.computations_started(), 0u);
    EXPECT_EQ(delta.lap_cache(environment.all[0]), nullptr);
    environment.reference = environment.all[0];
    // Setting the reference in the environment does nothing by itself; the resync takes it over
    // and starts the laps that could not be computed before.
    delta.resync_selection();
    app.run_until_parked();
    ASSERT_NE(delta.lap_series(environment.all[0]), nullptr);
    EXPECT_EQ(delta.lap_series(environment.all[0])->value_at(100.0), 0.0) << "against itself";
    environment.reference.reset();
    // The caches go during the resync itself, so no delta against a lap that is no longer the
    // reference can still be drawn while the app has yet to run.
    delta.resync_selection();
    EXPECT_EQ(delta.lap_cache(environment.all[0]), nullptr);
}

telemetry::scripting::ScriptedMathChannel script_of(std::string_view source) {
    auto meta = telemetry::scripting::parse_script_meta_cached(std::string(source), {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, std::string(source),
                                                                       std::nullopt);
}

// A script that reads Delta T, even through an input it could do without, has nothing to draw
// without a reference lap; a script that only names an ordinary channel draws as before.
TEST_F(TraceFixture, AScriptReadingAReferenceChannelWithoutAReferenceLapDrawsNothing) {
    using telemetry::scripting::MathChannel;
    // Binding the optional input to Delta T is what makes this script depend on a reference lap;
    // the trace has to look through the arguments, not only at the script's own source.
    const Channel optional_delta = MathChannel::scripted(
        script_of(R"(return { name = "Maybe delta", unit = "s",
  inputs = { { name = "dt", kind = "channel", unit = "s", optional = true } },
  on_sample = function(state, sample, emit) end })")
            .with_argument(
                "dt", telemetry::scripting::ScriptArgBinding{Channel(ComputedChannel::DeltaT)}));
    // This script reads a predefined ordinary channel, so it serves as the opposite case: being
    // scripted must not by itself demand a reference lap.
    const Channel reads_speed = MathChannel::scripted(script_of(R"(return { name = "Speed read",
  unit = "km/h", on_sample = function(state, sample, emit) local v = sample.predefined.speed end })"));

    ChannelTrace delta = trace_of(optional_delta);
    EXPECT_EQ(delta.computations_started(), 0u);
    environment.reference = environment.all[0];
    delta.resync_selection();
    app.run_until_parked();
    // The cache is checked and not the series, because neither script ever emits a sample.
    EXPECT_NE(delta.lap_cache(environment.all[0]), nullptr);
    environment.reference.reset();
    delta.resync_selection();
    EXPECT_EQ(delta.lap_cache(environment.all[0]), nullptr) << "cleared with the reference";

    // The reference was cleared above, so these two computations start without one.
    ChannelTrace speed = trace_of(reads_speed);
    EXPECT_EQ(speed.computations_started(), 2u);
    app.run_until_parked();
    EXPECT_NE(speed.lap_cache(environment.all[0]), nullptr);
}

TEST_F(TraceFixture, ALapWhoseChannelGivesNothingIsNotComputedAgainOnEveryRefresh) {
    ChannelTrace missing = trace_of(telemetry::ChannelName("Nowhere", "No Such Channel"));
    app.run_until_parked();
    EXPECT_EQ(missing.computations_started(), 2u);
    EXPECT_EQ(missing.lap_series(environment.all[0]), nullptr);
    // An empty result is still a result. It is kept with its inputs, which ends the loading state
    // and lets later refreshes see that there is nothing new to try.
    EXPECT_FALSE(missing.loading());
    for (int frame = 0; frame < 3; ++frame) {
        missing.refresh_unless_gated();
        app.run_until_parked();
    }
    EXPECT_EQ(missing.computations_started(), 2u) << "the same inputs give nothing again";
    // Only this lap gets new data, so one computation is added and not two: the other lap's empty
    // result still stands.
    environment.laps[environment.all[0].identity].revision = 2;
    missing.refresh_unless_gated();
    EXPECT_EQ(missing.computations_started(), 3u) << "new data is tried";
}

TEST_F(TraceFixture, LapsInFlightAreSkippedAndRetriedAtMostOncePerSecond) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    const TraceLap lap = environment.all[0];
    auto skip_once_with_new_data = [&] {
        // The higher revision makes the lap's cache out of date; otherwise the refresh would have
        // no reason to compute it, and no skip to record.
        environment.laps[lap.identity].revision++;
        auto cells = trace.shared_cells();
        {
            // The lock ends with this block, before the refresh below, because the refresh
            // consults the same set of laps in flight.
            std::lock_guard lock(cells->in_flight_mutex);
            cells->in_flight.insert(lap.identity);
        }
        trace.refresh_series(trace.drawn_laps(), true);
        // The lap is taken out of the set without another refresh, so any later computation has to
        // come from the retry made when the lap is read.
        std::lock_guard lock(cells->in_flight_mutex);
        cells->in_flight.erase(lap.identity);
    };
    skip_once_with_new_data();
    EXPECT_EQ(trace.computations_started(), 2u) << "the lap in flight is skipped";
    (void)trace.lap_series(lap);
    EXPECT_EQ(trace.computations_started(), 3u) << "the first retry runs at once";
    app.run_until_parked();
    // The lap's data moves on again, so there is something to compute, but the last retry ran at
    // the clock's present time.
    skip_once_with_new_data();
    // At 999 ms after the last retry a read leaves the lap alone; one more millisecond makes the
    // full second and the next read starts the computation.
    environment.now += 999;
    (void)trace.lap_series(lap);
    EXPECT_EQ(trace.computations_started(), 3u) << "not again within the second";
    environment.now += 1;
    (void)trace.lap_series(lap);
    EXPECT_EQ(trace.computations_started(), 4u);
}

// A scripted lap whose computation runs for the inputs it has now needs no retry; one whose data
// moved on while it runs is looked at again once the computation is in.
TEST_F(TraceFixture, AComputingScriptedLapIsRetriedOnlyWhenItsDataMovedOn) {
    telemetry::scripting::ScriptedMathChannel script;
    script.name = std::make_shared<const std::string>("doubled");
    ChannelTrace trace = trace_of(telemetry::scripting::MathChannel::scripted(std::move(script)));
    ASSERT_TRUE(trace.loading());
    // The app has not run, so both laps are still computing. Their inputs match what the refresh
    // sees, and nothing needs to be looked at again.
    trace.refresh_series(trace.drawn_laps(), true);
    EXPECT_FALSE(trace.retry_pending()) << "computing from these very inputs";
    // The running computation started from the earlier revision, so its result will be out of date
    // when it arrives. The trace only notes a retry and does not start a second computation beside
    // it.
    environment.laps[environment.all[0].identity].revision++;
    trace.refresh_series(trace.drawn_laps(), true);
    EXPECT_TRUE(trace.retry_pending()) << "computing from older data";
    EXPECT_EQ(trace.computations_started(), 2u) << "the running computation is left to finish";
    app.run_until_parked();
}

// A lap's offset against the reference is compared bit for bit: a NaN offset stays the same and
// costs no computation per refresh, while -0 is another offset than +0.
TEST_F(TraceFixture, ReferenceOffsetsAreComparedBitForBit) {
    environment.reference = environment.all[0];
    const TraceLap lap = environment.all[1];
    // By ordinary comparison a NaN differs from itself, so each refresh would take the offset for
    // a new one and compute the lap again without end.
    environment.alignments[lap.identity].distance = NAN;
    ChannelTrace delta = trace_of(ComputedChannel::DeltaT);
    app.run_until_parked();
    ASSERT_TRUE(delta.cache_version(lap));
    // The NaN must really have reached the recorded inputs, or the checks below would hold for an
    // ordinary offset and show nothing.
    ASSERT_TRUE(std::isnan(delta.cache_version(lap)->offset));
    EXPECT_FALSE(delta.reference_offsets_changed()) << "a NaN offset is the one recorded";
    for (int frame = 0; frame < 2; ++frame)
        delta.refresh_series(delta.drawn_laps(), true);
    EXPECT_EQ(delta.computations_started(), 2u) << "the same NaN offset is computed once";

    environment.alignments.clear();
    // Once the alignments are gone the offset is no longer NaN. This refresh computes the lap
    // again and records the new offset, the starting point for the check of the sign of zero.
    delta.refresh_series(delta.drawn_laps(), true);
    app.run_until_parked();
    EXPECT_FALSE(delta.reference_offsets_changed());
    // Ordinary comparison calls -0 and +0 equal, so only a comparison of the bits reports this
    // change.
    environment.alignments[environment.all[0].identity].distance = -0.0;
    EXPECT_TRUE(delta.reference_offsets_changed()) << "-0 against the recorded +0";
}

TEST_F(TraceFixture, DrawnLapsPutTheSelectedReferenceFirstOnce) {
    // Built without loading, the trace still reads the selected laps and the reference from the
    // environment whenever its drawn laps are asked for, so no resync is needed between the steps.
    ChannelTrace trace(record_of(BaseChannel::Speed), false, app.app(), environment);
    environment.selected = {environment.all[0], environment.all[1], environment.all[2]};
    // The reference is the last of the three selected laps and moves to the front, giving the
    // order 2, 0, 1 without being listed twice.
    environment.reference = environment.all[2];
    EXPECT_EQ(trace.drawn_laps(),
              (std::vector{environment.all[2], environment.all[0], environment.all[1]}));
    environment.reference = environment.all[3];
    EXPECT_EQ(trace.drawn_laps(), environment.selected) << "an unselected reference is not drawn";
    // Lap 1 is already selected, so only lap 3 is added. It is the reference too but stays last,
    // since only a selected reference is moved to the front.
    trace.set_extra_laps({environment.all[1], environment.all[3]});
    EXPECT_EQ(trace.drawn_laps(), (std::vector{environment.all[0], environment.all[1],
                                               environment.all[2], environment.all[3]}));
    // Fixed laps take the place of the selected and the extra laps together.
    trace.set_fixed_laps(std::vector{environment.all[3]});
    EXPECT_EQ(trace.drawn_laps(), std::vector{environment.all[3]});
    EXPECT_EQ(trace.computations_started(), 0u) << "a staged trace loads nothing by itself";
}

TEST_F(TraceFixture, FixedLapsStartANewGenerationOnlyWhenTheyChange) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    EXPECT_FALSE(trace.any_lap_loading());
    const std::uint64_t generation = trace.generation();
    const std::uint64_t started = trace.computations_started();
    // Fixing the laps replaces the environment's selection with a list of the trace's own, which
    // counts as a new context: the generation rises and the laps are computed again.
    trace.set_fixed_laps(std::vector{environment.all[1], environment.all[0]});
    EXPECT_EQ(trace.generation(), generation + 1);
    EXPECT_GT(trace.computations_started(), started) << "another order is another list";
    // The same laps in the same order are no change, so a caller may set them repeatedly without
    // causing computations.
    trace.set_fixed_laps(std::vector{environment.all[1], environment.all[0]});
    EXPECT_EQ(trace.generation(), generation + 1);
    // Going from fixed laps back to none is a change like any other and starts one more
    // generation.
    trace.replace_fixed_laps(std::nullopt);
    EXPECT_EQ(trace.generation(), generation + 2);
    app.run_until_parked();
}

TEST_F(TraceFixture, RetiredTracesIgnoreLateResults) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    // A cache still read elsewhere while its computation runs: the late result is not kept.
    const LapCacheHandle held = trace.lap_cache(environment.selected.at(0));
    ASSERT_TRUE(held && held->running);
    // Counting from 1 includes the last call, the one that returns true: two calls each release
    // one of the two lap caches, and the third finds nothing left.
    int steps = 1;
    while (!trace.retire_step())
        ++steps;
    EXPECT_EQ(steps, 3) << "one cache per step, then done";
    app.run_until_parked();
    // Two computations were running when the trace was retired. Neither result may raise the
    // version or ask for a redraw, since nobody draws this trace any more.
    EXPECT_EQ(trace.version(), 0u);
    EXPECT_EQ(environment.redraws, 0);
    // The computation still has to end the running state, or the holder of this cache would wait
    // for a result that never comes.
    EXPECT_FALSE(held->running);
    EXPECT_FALSE(held->result) << "a result for a retired trace is let go, not stored";
}

// A new context replaces the computed caches; one another holder still reads keeps its series,
// and the trace computes its laps afresh.
TEST_F(TraceFixture, AResyncLetsGoOfTheComputedCachesButNotOfOnesStillRead) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    const TraceLap lap = environment.selected.at(0);
    // The test's own handle makes it a second holder, so the trace cannot empty this cache when it
    // lets go of it.
    const LapCacheHandle held = trace.lap_cache(lap);
    ASSERT_TRUE(held && held->result);
    trace.resync_selection();
    EXPECT_TRUE(held->result) << "still read by its other holder";
    // The trace has a new cache for the lap as soon as the resync returns, before its result is
    // in, so the two holders no longer share anything.
    EXPECT_NE(trace.lap_cache(lap), held);
    app.run_until_parked();
    EXPECT_NE(trace.lap_series(lap), nullptr);
}

TEST_F(TraceFixture, LapReadsWaitForTheComputedSeries) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    const TraceLap lap = environment.all[0];
    // Reads do not wait for the computation or start another; until the series is in they answer
    // with no value, which callers have to expect.
    EXPECT_EQ(trace.lap_aggregate(lap, Aggregation::Max), std::nullopt) << "still computing";
    EXPECT_EQ(trace.lap_y_range(lap, false), std::nullopt);
    app.run_until_parked();
    const auto range = trace.lap_y_range(lap, false);
    ASSERT_TRUE(range);
    EXPECT_LE(range->first, range->second);
    EXPECT_EQ(trace.lap_y_range(lap, true)->second, range->second);
    EXPECT_EQ(trace.lap_points(lap)->size(), trace.lap_series(lap)->points().size());
    const auto [x, y] = trace.lap_series(lap)->points()[50];
    // The x is one of the series' own points, read on the axis the series was computed for, so the
    // value must match exactly and not merely nearly.
    EXPECT_EQ(trace.lap_value_at(lap, x, LapAxis::Distance), y);
    EXPECT_EQ(trace.display_unit_label(), "km/h");
}

// At the x of the cursor standing in a lap, the lap's value is its own sample's (or the line
// between two of its samples by their positions), whatever the drawn line shows at that x;
// other x and other laps read the drawn line.
TEST_F(TraceFixture, AtTheCursorStandingInALapItsValueIsTheLapsOwnAtTheCursorsSample) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    const TraceLap lap = environment.all[0];
    const TraceLap other = environment.all[1];
    const LapSeries& series = *trace.lap_series(lap);
    const auto& raw = series.raw_values();
    const telemetry::SamplePositions samples =
        environment.read_lap(lap)->view->all_sample_positions();
    // The search starts at sample 100 and stops at two neighbours that both have a value and
    // differ. With equal neighbours a point between them would read the same as either, and the
    // case would prove nothing.
    std::size_t k = 100;
    while (k + 1 < raw.size() && !(raw[k] && raw[k + 1] && *raw[k] != *raw[k + 1]))
        ++k;
    ASSERT_LT(k + 1, raw.size()) << "two present samples that differ";
    // The cursor's x is taken from point 50 while its position is taken from sample k, at 100 or
    // later. The two disagree on purpose, which shows whether the value comes from the line or
    // from the sample.
    const double cursor_x = series.points()[50].first;
    const double drawn_there = *series.value_at(cursor_x);
    // If the line happened to show the sample's value here, the cases below could not tell the two
    // sources apart.
    ASSERT_NE(drawn_there, *raw[k]);

    struct Case {
        const char* name;
        double position;
        double value;
    };
    // A quarter of the way from one sample to the next gives a quarter of the difference in value:
    // between 100 and 104 it would be 101.
    const double between = samples.at(k) + 0.25 * (samples.at(k + 1) - samples.at(k));
    for (const Case& c :
         {Case{"on a sample", samples.at(k), *raw[k]},
          Case{"between two samples", between, *raw[k] + 0.25 * (*raw[k + 1] - *raw[k])}}) {
        // The cursor names the lap it stands in, so the sample's value is used only when both that
        // lap and the cursor's x match the read.
        environment.cursor = {lap.identity, CursorInLap{.x = cursor_x, .position = c.position}};
        const auto value = trace.lap_value_at(lap, cursor_x, LapAxis::Distance);
        ASSERT_TRUE(value) << c.name;
        EXPECT_DOUBLE_EQ(*value, c.value) << c.name;
        const auto [x, y] = series.points()[60];
        EXPECT_EQ(trace.lap_value_at(lap, x, LapAxis::Distance), y) << c.name << ": another x";
        EXPECT_EQ(trace.lap_value_at(other, cursor_x, LapAxis::Distance),
                  trace.lap_series(other)->value_at(cursor_x))
            << c.name << ": another lap";
    }
    // Before its first sample the lap has no value of its own. The read gives none and does not
    // fall back to the drawn line, although the line has a value at this x.
    environment.cursor = {lap.identity, CursorInLap{.x = cursor_x, .position = -5.0}};
    EXPECT_EQ(trace.lap_value_at(lap, cursor_x, LapAxis::Distance), std::nullopt)
        << "before the lap's first sample";
    // With no cursor the same x reads the drawn line again.
    environment.cursor.reset();
    EXPECT_EQ(trace.lap_value_at(lap, cursor_x, LapAxis::Distance), drawn_there);
}

// Time-Gain has a quantity, that of no unit: its laps are shown in the unit of none, whose label
// is empty, where a lap that cannot tell the channel's quantity has no unit at all.
TEST_F(TraceFixture, AChannelOfNoQuantityIsShownInTheUnitOfNone) {
    // Time-Gain is measured against a reference lap, so one is set before the trace is built.
    environment.reference = environment.all[0];
    ChannelTrace gain = trace_of(ComputedChannel::TimeGain);
    EXPECT_EQ(gain.lap_display_unit(environment.all[0]), ConcreteUnit::none());
    EXPECT_EQ(gain.lap_unit_label(environment.all[0]), "");
    // No lap has this channel, so its quantity is unknown and the answer is no unit at all.
    // Callers must keep that apart from the unit of none, which is a known unit with an empty
    // label.
    ChannelTrace missing = trace_of(telemetry::ChannelName("Nowhere", "No Such Channel"));
    EXPECT_EQ(missing.lap_display_unit(environment.all[0]), std::nullopt);
    app.run_until_parked();
}

// A lap's cache version is its result's: loading until the computation delivers, nothing for a
// lap without a cache.
TEST_F(TraceFixture, ALapCacheVersionIsLoadingUntilItsResultIsIn) {
    ChannelTrace trace = trace_of(BaseChannel::Speed);
    const TraceLap lap = environment.all[0];
    // The cache already exists while its computation runs, so the version must tell loading apart
    // both from a finished result and from having no cache.
    EXPECT_EQ(trace.lap_cache_version(lap), LapCacheVersion(LapCacheLoading{}));
    app.run_until_parked();
    ASSERT_TRUE(trace.lap_cache(lap) && trace.lap_cache(lap)->result);
    EXPECT_EQ(trace.lap_cache_version(lap), LapCacheVersion(trace.lap_cache(lap)->result->version));
    // Only the first two laps are selected, so this lap was never asked for and gives the empty
    // version, not the loading one.
    EXPECT_EQ(trace.lap_cache_version(environment.all[2]), LapCacheVersion())
        << "a lap not drawn has no cache";
}

TEST_F(TraceFixture, ImperialDistanceWithASpeedOverrideShowsFeet) {
    PersistedTelemetryPlotChannel record = record_of(ComputedChannel::DistanceTraveled);
    // A speed unit cannot show a distance, so the override is passed over and the imperial default
    // for the distance applies.
    record.display_unit_override = ConcreteUnit(telemetry::SpeedUnit::Knots);
    environment.units = UnitSet::Imperial;
    ChannelTrace trace(record, true, app.app(), environment);
    EXPECT_EQ(trace.display_unit_label(), "ft");
}

// A display unit of another quantity than the laps record for the channel cannot apply: the
// trace shows the quantity's default unit, and its saved record keeps the unit chosen.
TEST_F(TraceFixture, ADisplayUnitOfAnotherQuantityIsShownAsTheDefaultAndStaysSaved) {
    struct Case {
        const char* name;
        ConcreteUnit unit;
        ConcreteUnit shown;
    };
    // The default is worked out from the environment's own unit system, so the expected unit
    // follows the fixture's settings.
    const ConcreteUnit default_speed =
        default_display_unit(telemetry::CanonicalUnit::Speed, environment.unit_system());
    for (const Case& c : {Case{"a pressure unit on speed",
                               ConcreteUnit(telemetry::PressureUnit::Bar), default_speed},
                          Case{"a speed unit on speed", ConcreteUnit(telemetry::SpeedUnit::Knots),
                               ConcreteUnit(telemetry::SpeedUnit::Knots)}}) {
        PersistedTelemetryPlotChannel record = record_of(BaseChannel::Speed);
        record.display_unit_override = c.unit;
        ChannelTrace trace(record, true, app.app(), environment);
        app.run_until_parked();
        // The chosen unit and the shown unit are separate: the snapshot gives back what was
        // chosen, even where the lap is shown in the default unit.
        EXPECT_EQ(trace.style_snapshot().display_unit_override, c.unit) << c.name;
        EXPECT_EQ(trace.lap_display_unit(environment.all[0]), c.shown) << c.name;
        // A refresh must not write the unit in use back into the record, or the user's choice
        // would be lost as soon as the trace is drawn.
        trace.refresh_series(trace.drawn_laps(), true);
        EXPECT_EQ(trace.style_snapshot().display_unit_override, c.unit) << c.name;
    }
    PersistedTelemetryPlotChannel unloaded = record_of(BaseChannel::Speed);
    unloaded.display_unit_override = ConcreteUnit(telemetry::PressureUnit::Bar);
    // With no lap selected nothing tells which quantity the channel has, so the override cannot be
    // judged and must not be dropped.
    environment.selected.clear();
    ChannelTrace trace(unloaded, true, app.app(), environment);
    EXPECT_TRUE(trace.style_snapshot().display_unit_override)
        << "with no lap to tell the channel's quantity the unit is kept";
}

TEST_F(TraceFixture, AScriptsOwnUnitLabelsItsTrace) {
    telemetry::scripting::ScriptedMathChannel script;
    script.name = std::make_shared<const std::string>("grip");
    // A custom unit has no label of its own to look up, so the text comes from the script.
    script.unit = telemetry::CanonicalUnit::Custom;
    script.unit_label = std::make_shared<const std::string>("Nm/deg");
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::MathChannel::scripted(std::move(script));
    // The trace is built without loading anything: the label comes from the script's declaration
    // and needs no computed lap.
    ChannelTrace trace(record, false, app.app(), environment);
    EXPECT_EQ(trace.display_unit_label(), "Nm/deg");
}

TEST_F(TraceFixture, FrameRefreshResyncsOnlyWhatChanged) {
    ChannelTrace speed = trace_of(BaseChannel::Speed);
    app.run_until_parked();
    speed.refresh_unless_gated();
    EXPECT_EQ(speed.computations_started(), 2u);
    // A changed reference matters only to channels computed against it, so the frame's refresh
    // leaves the speed series alone, unlike an explicit resync.
    environment.reference = environment.all[1];
    speed.refresh_unless_gated();
    EXPECT_EQ(speed.computations_started(), 2u) << "speed does not depend on the reference";
    environment.units = UnitSet::Imperial;
    // The first refresh takes over the new units and starts both laps again. The second finds them
    // computing from the current inputs, which keeps the total at 4.
    speed.refresh_unless_gated();
    speed.refresh_unless_gated();
    EXPECT_EQ(speed.computations_started(), 4u);
    EXPECT_EQ(speed.unit_system(), UnitSet::Imperial);
}

// A new reference lap makes what was drawn against the old one out of date at once: the drawers
// hear of it before the laps' new computations are in.
TEST_F(TraceFixture, ANewReferenceLapIsReportedBeforeItsComputationsAreIn) {
    environment.reference = environment.all[0];
    ChannelTrace delta = trace_of(ComputedChannel::DeltaT);
    app.run_until_parked();
    const std::uint64_t version = delta.version();
    const int redraws = environment.redraws;
    environment.reference = environment.all[1];
    // The refresh takes over the new reference and starts both laps again, 4 computations in all.
    // The app has not run yet, so the checks that follow see the state before any new result.
    delta.refresh_unless_gated();
    EXPECT_EQ(delta.computations_started(), 4u);
    ASSERT_TRUE(delta.loading());
    // The series drawn so far were measured against the old reference. The version has to rise
    // now, or a view comparing versions would go on showing them until the first result arrives.
    EXPECT_GT(delta.version(), version);
    EXPECT_GT(environment.redraws, redraws);
    app.run_until_parked();
}

TEST(ChannelTraceRecord, PointRadiusIsClamped) {
    // Finite values are held between 0.5 and 8, so 0.1 becomes 0.5 and 12 becomes 8. NaN and
    // infinity both fall back to 1.5; infinity is not treated as a very large radius, which would
    // give 8.
    const std::pair<float, float> cases[] = {
        {0.1f, 0.5f}, {12.0f, 8.0f}, {NAN, 1.5f}, {INFINITY, 1.5f}, {3.0f, 3.0f}};
    for (const auto& [saved, used] : cases)
        EXPECT_EQ(clamp_point_radius(saved), used) << saved;
}

}  // namespace
}  // namespace kelvanor::desk::traces
