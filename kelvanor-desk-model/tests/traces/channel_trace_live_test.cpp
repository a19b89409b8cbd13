/*
 * Checks how a channel trace keeps the series of a growing lap up to date without computing it
 * anew. The fixture publishes a shortened lap in the fake environment; grow() replaces it with a
 * longer copy and returns the matching notice. Tests either hand that notice to handle_lap_change
 * or extend_lap_series, or call refresh_series and let the trace find the growth itself. Script
 * runs and first computations are queued, so the app must run until parked before their results
 * are read. The outcome is mostly held against compute_lap_cache over the whole lap, while
 * computations_started tells growth in place from a new computation.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;

// Ties the pieces together: the same id keys the lap in the environment, names it in the selection
// and marks the notices that concern it.
constexpr std::uint64_t kLiveId = 99;

// A lap being recorded: the VBO run's first lap cut after its first samples.
struct LiveLapFixture : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;
    telemetry::LapPtr whole = test::vbo_laps().laps.at(0);
    TraceLap live{TraceLapKind::Live, kLiveId};
    // Sample count and revision last published for the live lap. A test that builds a notice by
    // hand must raise revision too, or its notice would not count as newer than the series.
    std::uint64_t samples = 500;
    std::uint64_t revision = 1;

    // The lap is published and selected before any trace exists, so a trace's first computation
    // already finds it.
    LiveLapFixture() {
        environment.laps[kLiveId] = LapData{lap_with(samples), revision};
        environment.selected = {live};
    }
    // Returns a copy cut to count samples, so a view handed out earlier keeps its own end. The end
    // is inclusive: 500 samples end at start + 499. The count must be at least 1.
    telemetry::LapPtr lap_with(std::uint64_t count) const {
        auto lap = std::make_shared<telemetry::Lap>(*whole);
        lap->end = lap->start + static_cast<double>(count - 1);
        return lap;
    }
    // The lap grows by `more` samples; returns the notice of it.
    LapChange grow(std::uint64_t more) {
        // The changed range excludes its end: growing 500 samples by 60 gives 500 to 560, that is
        // samples 500 to 559, at revision 2. The environment already holds the longer lap when the
        // notice is returned, so whoever handles the notice reads matching data. Growing by 0
        // still raises the revision but leaves an empty range.
        LapChange change;
        change.lap_id = kLiveId;
        change.previous_sample_count = samples;
        samples += more;
        change.sample_count = samples;
        change.changed_from = change.previous_sample_count;
        change.changed_to = samples;
        change.revision = ++revision;
        environment.laps[kLiveId] = LapData{lap_with(samples), revision};
        return change;
    }
    ChannelTrace speed_trace() {
        PersistedTelemetryPlotChannel record;
        record.channel = Channel(BaseChannel::Speed);
        ChannelTrace trace(record, true, app.app(), environment);
        trace.set_collect_statistics(true);
        // Finishes the first computation, so callers start with a 500-sample series and
        // computations_started() at 1.
        app.run_until_parked();
        return trace;
    }
    void expect_equals_full_computation(ChannelTrace& trace) {
        // Computes the lap from scratch as the environment holds it now and compares point by
        // point. The request names no reference lap, so tests that set one build their own
        // request.
        LapCacheRequest request;
        request.channel = *trace.effective_channel();
        request.lap = environment.laps[kLiveId].view;
        request.x_axis = environment.axis;
        const auto full = compute_lap_cache(request);
        const LapSeries* series = trace.lap_series(live);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(full && series);
        ASSERT_EQ(series->points().size(), full->series.points().size());
        for (std::size_t i = 0; i < series->points().size(); ++i) {
            // The x values must agree to within a few units in the last place, while the channel
            // values are allowed 1e-9, since a series built up in pieces may round differently
            // from one computed in a single pass.
            EXPECT_DOUBLE_EQ(series->points()[i].first, full->series.points()[i].first);
            EXPECT_NEAR(series->points()[i].second, full->series.points()[i].second, 1e-9);
        }
        EXPECT_EQ(series->segments(), full->series.segments());
    }
};

// A scripted channel on a live lap merges the script's new run into the cache: with no new
// output only the samples the lap gained are added, and the series is the whole lap's.
TEST_F(LiveLapFixture, AScriptedLiveLapMergesTheNewRunInPlace) {
    const std::string source =
        "return { name = 'doubled_speed_merge', inputs = { { name = 'v', kind = 'channel', "
        "default = { predefined = 'speed' } } }, on_sample = function(s, sample, emit) emit({ "
        "timestamp = sample.time, value = sample.channels.v * 2 }) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
    ChannelTrace trace(record, true, app.app(), environment);
    app.run_until_parked();
    ASSERT_NE(trace.lap_series(live), nullptr);
    const std::uint64_t started = trace.computations_started();
    // The notice is dropped on purpose: refresh_series has to discover the growth from the
    // environment.
    grow(60);
    trace.refresh_series(trace.drawn_laps(), true);
    // The new run is only queued at this point. Any of the three states will do, as long as the
    // trace reports that something is outstanding.
    EXPECT_TRUE(trace.loading() || trace.retry_pending() || trace.any_lap_loading());
    app.run_until_parked();
    EXPECT_EQ(trace.computations_started(), started) << "merged, not computed again";
    // Equal to 500 + 60 = 560, so the series has taken in the new samples and not merely survived
    // the run.
    EXPECT_EQ(trace.lap_series(live)->appended(), samples);
    expect_equals_full_computation(trace);
}

// A script run that fails on the grown lap leaves the lap's series as it was: the lap keeps
// drawing what it had rather than going blank for a computation that gives nothing either.
TEST_F(LiveLapFixture, AScriptFailingOnTheGrownLapKeepsTheSeriesItHad) {
    // The lap starts in a short recording, then its data lies in the longer one, past the time
    // the script stands.
    const test::RealLaps shorter = test::amg_laps();
    const double short_end =
        shorter.file->time_at_index(static_cast<double>(shorter.file->sample_count() - 1));
    // The longer recording must reach beyond the time at which the script raises its error;
    // otherwise the run on it would succeed and the test would prove nothing.
    ASSERT_GT(whole->file->time_at_index(static_cast<double>(whole->file->sample_count() - 1)),
              short_end + 1.0);
    // Replaces the fixture's lap under the same id before the trace is built, so the first run
    // sees only times the script accepts.
    environment.laps[kLiveId] = LapData{shorter.laps.at(0), revision};
    // The limit is written into the source as one second past the end of the short recording. That
    // margin also covers the rounding of std::to_string, which keeps six decimals.
    const std::string source =
        "return { name = 'stops_past_the_recording', inputs = { { name = 'v', kind = 'channel', "
        "default = { predefined = 'speed' } } }, on_sample = function(s, sample, emit) if "
        "sample.time > " +
        std::to_string(short_end + 1.0) +
        " then error('too late') end emit({ timestamp = sample.time, value = sample.channels.v }) "
        "end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
    ChannelTrace trace(record, true, app.app(), environment);
    app.run_until_parked();
    ASSERT_NE(trace.lap_series(live), nullptr);
    const std::uint64_t had = trace.lap_series(live)->appended();
    ASSERT_GT(had, 0u);
    // Same id, next revision, but the data now comes from the longer recording, where the script
    // fails.
    environment.laps[kLiveId] = LapData{lap_with(samples), ++revision};
    // Refreshed twice because a failed run must not leave the trace in a state where the next
    // refresh drops the series after all.
    for (int refresh = 0; refresh < 2; ++refresh) {
        trace.refresh_series(trace.drawn_laps(), true);
        app.run_until_parked();
        const LapSeries* series = trace.lap_series(live);
        ASSERT_NE(series, nullptr) << "refresh " << refresh;
        EXPECT_EQ(series->appended(), had) << "refresh " << refresh;
    }
}

// A script reading Delta T on a live lap follows the lap's growth against the reference lap:
// every new sample compared with the reference, as the whole lap's computation has it.
TEST_F(LiveLapFixture, AScriptReadingDeltaTOnALiveLapGrowsAgainstTheReference) {
    // Turns seconds into milliseconds, so 0.25 becomes 250. Samples without a Delta T value emit
    // nothing, which means the series can hold fewer points than the lap has samples.
    const std::string source = R"(return { name = "Delta ms live", unit = "ms",
      inputs = { { name = "dt", kind = "channel", unit = "s", default = { predefined = "delta_t" } } },
      on_sample = function(state, sample, emit)
        local v = sample.channels.dt
        if v ~= nil then emit({ timestamp = sample.time, value = v * 1000 }) end
      end })";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    constexpr std::uint64_t reference_id = 98;
    environment.laps[reference_id] = LapData{test::vbo_laps().laps.at(1), 1};
    // The reference is a different, recorded lap that never changes here, so every difference in
    // the series comes from the growth of the live lap.
    environment.reference = TraceLap{TraceLapKind::Recorded, reference_id};
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
    ChannelTrace trace(record, true, app.app(), environment);
    app.run_until_parked();
    ASSERT_NE(trace.lap_series(live), nullptr);
    grow(300);
    trace.refresh_series(trace.drawn_laps(), true);
    app.run_until_parked();
    const LapSeries* series = trace.lap_series(live);
    ASSERT_NE(series, nullptr);
    // Counts samples taken in, 500 + 300 = 800, whether or not the script emitted a point for
    // each.
    EXPECT_EQ(series->appended(), samples);
    LapCacheRequest request;
    request.channel = *trace.effective_channel();
    request.lap = environment.laps[kLiveId].view;
    // Without the reference the full computation would have nothing to measure Delta T against.
    request.reference_lap = environment.laps[reference_id].view;
    request.x_axis = environment.axis;
    const auto full = compute_lap_cache(request);
    ASSERT_TRUE(full);
    // Keeps the comparison below from passing on two empty or nearly empty series.
    ASSERT_GT(full->series.points().size(), 100u);
    EXPECT_EQ(series->points(), full->series.points());
}

// A script compared against the reference lap grows its live lap in place like any other: the
// lap keeps drawing its series while the script runs again, then holds the grown lap's values
// against the reference, as the whole lap's computation has them. A script reading Delta T and
// one whose source names a predefined channel (so it is handed the reference) alike.
TEST_F(LiveLapFixture, AReferenceReadingScriptKeepsDrawingItsLiveLapWhileItGrows) {
    const std::string delta_t = R"(return { name = "Delta ms kept", unit = "ms",
      inputs = { { name = "dt", kind = "channel", unit = "s", default = { predefined = "delta_t" } } },
      on_sample = function(state, sample, emit)
        local v = sample.channels.dt
        if v ~= nil then emit({ timestamp = sample.time, value = v * 1000 }) end
      end })";
    const std::string doubled_speed =
        "return { name = 'doubled_speed_kept', inputs = { { name = 'v', kind = 'channel', "
        "default = { predefined = 'speed' } } }, on_sample = function(s, sample, emit) emit({ "
        "timestamp = sample.time, value = sample.channels.v * 2 }) end }";
    constexpr std::uint64_t reference_id = 98;
    environment.laps[reference_id] = LapData{test::vbo_laps().laps.at(1), 1};
    environment.reference = TraceLap{TraceLapKind::Recorded, reference_id};
    // Both passes share the fixture, so the lap goes on growing: from 500 to 800 samples for the
    // first script and from 800 to 1100 for the second. Hence the counts are taken anew in each
    // pass.
    for (const std::string& source : {delta_t, doubled_speed}) {
        SCOPED_TRACE(source);
        auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
        ASSERT_TRUE(meta);
        PersistedTelemetryPlotChannel record;
        record.channel = telemetry::scripting::MathChannel::scripted(
            telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                        std::nullopt));
        // Doubled speed never mentions Delta T, so this confirms that it really takes the
        // reference path the test is about.
        ASSERT_TRUE(record.channel->uses_reference());
        ChannelTrace trace(record, true, app.app(), environment);
        app.run_until_parked();
        ASSERT_NE(trace.lap_series(live), nullptr);
        const std::uint64_t had = trace.lap_series(live)->appended();
        const std::uint64_t started = trace.computations_started();
        grow(300);
        trace.refresh_series(trace.drawn_laps(), true);
        // Read before the app runs again, while the new script run is still outstanding. The old
        // series with its old sample count must be what is drawn in between.
        const LapSeries* drawn = trace.lap_series(live);
        ASSERT_NE(drawn, nullptr) << "the line stays while the script runs again";
        EXPECT_EQ(drawn->appended(), had);
        app.run_until_parked();
        // Tells growth in place from a recomputation, which would end with the same points and
        // pass the comparison below.
        EXPECT_EQ(trace.computations_started(), started) << "grown in place, not computed again";
        const LapSeries* series = trace.lap_series(live);
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->appended(), samples);
        LapCacheRequest request;
        request.channel = *trace.effective_channel();
        request.lap = environment.laps[kLiveId].view;
        request.reference_lap = environment.laps[reference_id].view;
        request.x_axis = environment.axis;
        const auto full = compute_lap_cache(request);
        ASSERT_TRUE(full);
        ASSERT_GT(full->series.points().size(), 100u);
        EXPECT_EQ(series->points(), full->series.points());
    }
}

TEST_F(LiveLapFixture, LapChangesConcernOnlyTracesThatDrawTheLap) {
    ChannelTrace trace = speed_trace();
    const std::uint64_t started = trace.computations_started();
    LapChange elsewhere;
    elsewhere.lap_id = 12345;
    elsewhere.revision = 7;
    EXPECT_FALSE(trace.handle_lap_change(elsewhere)) << "neither drawn nor the reference lap";
    // The argument is evaluated first, so the environment already holds 560 samples when the trace
    // is told. The series is then complete without running the app.
    EXPECT_TRUE(trace.handle_lap_change(grow(60))) << "drawn: extended in place";
    EXPECT_EQ(trace.computations_started(), started);
    ASSERT_NE(trace.lap_series(live), nullptr);
    expect_equals_full_computation(trace);
}

TEST_F(LiveLapFixture, ScriptedChannelsRefreshAtMostOnceASecondForTheirLiveOuting) {
    // The script has a name but no source, which is enough here: the test looks only at when
    // refreshes are allowed, not at values.
    telemetry::scripting::ScriptedMathChannel script;
    script.name = std::make_shared<const std::string>("doubled");
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::MathChannel::scripted(std::move(script));
    ChannelTrace trace(record, true, app.app(), environment);
    app.run_until_parked();
    // Assigns the live lap to outing 5, which is how a notice about a lap the trace does not draw
    // can still concern it.
    environment.outings[kLiveId] = 5;

    LapChange other_lap;  // another lap of the same live outing
    other_lap.lap_id = 4242;
    other_lap.outing_id = 5;
    other_lap.revision = 1;
    EXPECT_TRUE(trace.handle_lap_change(other_lap)) << "the first change refreshes at once";
    // Time here is the environment's own clock in milliseconds, moved by hand. The steps of 300,
    // 200 and 600 add up: the notices arrive 300, 500 and 1100 ms after the first refresh, and
    // only the last is past the second.
    environment.now += 300;
    EXPECT_FALSE(trace.handle_lap_change(grow(60))) << "within the second: held back";
    EXPECT_TRUE(trace.retry_pending());
    environment.now += 200;
    EXPECT_FALSE(trace.handle_lap_change(grow(60)));
    environment.now += 600;  // 1.1 s after the refresh
    EXPECT_TRUE(trace.handle_lap_change(grow(60)));
    // The refresh that went through covers the changes held back before it, so nothing is left to
    // retry.
    EXPECT_FALSE(trace.retry_pending());
    LapChange unrelated = other_lap;
    unrelated.outing_id = 6;
    // More than a second passes first, so the refusal can only come from the outing and not from
    // the limit.
    environment.now += 2000;
    EXPECT_FALSE(trace.handle_lap_change(unrelated)) << "another outing's lap";
    app.run_until_parked();
}

// A refresh held back within the second is not lost: once the second is over the owning view
// draws again (its frame runs the retry), and further held-back changes wait for the same redraw.
TEST_F(LiveLapFixture, AHeldBackRefreshRedrawsTheViewOnceItsSecondIsOver) {
    telemetry::scripting::ScriptedMathChannel script;
    script.name = std::make_shared<const std::string>("doubled");
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::MathChannel::scripted(std::move(script));
    ChannelTrace trace(record, true, app.app(), environment);
    app.run_until_parked();
    EXPECT_TRUE(trace.handle_lap_change(grow(60)));
    app.run_until_parked();
    // Taken after the first refresh has settled, so its own redraws are not counted.
    const int before = environment.redraws;

    // Two clocks matter: environment.now decides whether a change is held back, while the app's
    // clock makes the redraw come due. The first held-back change comes 300 ms into the second and
    // leaves 700 ms, so the app's clock shows nothing at 650 and one redraw at 750. A separate
    // timer for the second change, with 600 ms left, would already show at the 650 check.
    environment.now += 300;
    EXPECT_FALSE(trace.handle_lap_change(grow(60)));
    environment.now += 100;
    EXPECT_FALSE(trace.handle_lap_change(grow(60)));
    app.advance_clock(std::chrono::milliseconds(650));
    app.run_until_parked();
    EXPECT_EQ(environment.redraws, before) << "the second is not over yet";
    app.advance_clock(std::chrono::milliseconds(100));
    app.run_until_parked();
    EXPECT_EQ(environment.redraws, before + 1) << "one redraw for both held-back changes";
    // The redraw only asks for a frame. No frame runs in this test, so the retry stays
    // outstanding.
    EXPECT_TRUE(trace.retry_pending()) << "the redrawn frame runs it";
}

// While the page's refresh deadline has passed, a lap change waits for a later frame.
TEST_F(LiveLapFixture, ADueRefreshDeadlineHoldsLapChangesBack) {
    ChannelTrace trace = speed_trace();
    auto mark = std::make_shared<RefreshDeadline>();
    // A deadline equal to the current time already counts as passed.
    mark->deadline_ms = environment.now;
    trace.set_page_gate(mark);
    EXPECT_FALSE(trace.handle_lap_change(grow(60)));
    // The trace shares this object, so releasing it here takes effect without setting the gate
    // again.
    mark->released = true;
    // The series is now two growths behind, 500 against 620 samples. The comparison below shows
    // that the change held back earlier was not lost.
    EXPECT_TRUE(trace.handle_lap_change(grow(60)));
    app.run_until_parked();
    expect_equals_full_computation(trace);
}

TEST_F(LiveLapFixture, AppendsGrowTheSeriesInPlace) {
    ChannelTrace trace = speed_trace();
    // Copied before the appends, because it stands for a reader that last saw the lap at 500
    // samples.
    const ChannelCacheVersion before = *trace.cache_version(live);
    const std::size_t points_before = trace.lap_series(live)->points().size();
    LapChange last;
    // Twenty notices of 60 samples take the lap from 500 to 1700. Each must be applied in turn, as
    // each starts where the previous one ended.
    for (int frame = 0; frame < 20; ++frame) {
        last = grow(60);
        ASSERT_TRUE(trace.extend_lap_series(last)) << frame;
    }
    // The one computation is the first, made in speed_trace().
    EXPECT_EQ(trace.computations_started(), 1u) << "no new computation";
    EXPECT_FALSE(trace.extend_lap_series(last)) << "a notice is applied once";
    expect_equals_full_computation(trace);
    // The twenty appends come back as one change: all points added since the known version and, as
    // nothing was rewritten, none removed.
    const auto changes = trace.lap_changes_since(live, before);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->appended_points->size(),
              trace.lap_series(live)->points().size() - points_before);
    EXPECT_TRUE(changes->removed_points->empty());
}

TEST_F(LiveLapFixture, RewrittenTailsAreSplicedIn) {
    ChannelTrace trace = speed_trace();
    const ChannelCacheVersion before = *trace.cache_version(live);
    ASSERT_TRUE(trace.extend_lap_series(grow(120)));
    // A notice without growth: both counts are 620 and only samples 420 to 619 are declared
    // changed. The range starts before sample 500, where the reader's version ended, so points
    // that reader already holds have to be removed.
    LapChange rewrite;
    rewrite.lap_id = kLiveId;
    rewrite.kind = 3;
    rewrite.changed_from = samples - 200;
    rewrite.changed_to = samples;
    rewrite.previous_sample_count = samples;
    rewrite.sample_count = samples;
    rewrite.revision = ++revision;
    // The published lap must carry the notice's revision as well. Its samples are unchanged, so
    // the full computation still gives the values to compare with.
    environment.laps[kLiveId].revision = revision;
    ASSERT_TRUE(trace.extend_lap_series(rewrite));
    expect_equals_full_computation(trace);
    const auto changes = trace.lap_changes_since(live, before);
    ASSERT_TRUE(changes);
    EXPECT_FALSE(changes->removed_points->empty()) << "the splice reached behind the append";
}

// A reader that keeps a running state over the statistic samples (a script aggregate) is handed
// only what the appends brought since the version it knows; a splice behind that version, or
// the version it stands at already, hands it nothing.
TEST_F(LiveLapFixture, AppendedStatisticsAreWhatTheAppendsBroughtSinceAKnownVersion) {
    ChannelTrace trace = speed_trace();
    const ChannelCacheVersion start = *trace.cache_version(live);
    const std::size_t statistics_before =
        trace.lap_series(live)->statistic_samples_snapshot()->size();
    ASSERT_TRUE(trace.extend_lap_series(grow(60)));
    // Three versions are in play: 500 samples at start, 560 here and 620 after the next append.
    // Asking from start must give both appends, asking from here only the second.
    const ChannelCacheVersion middle = *trace.cache_version(live);
    ASSERT_TRUE(trace.extend_lap_series(grow(60)));
    const auto appended = trace.appended_statistics_since(live, start);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->version, *trace.cache_version(live));
    EXPECT_EQ(appended->statistics->size(),
              trace.lap_series(live)->statistic_samples_snapshot()->size() - statistics_before);
    const auto last = trace.appended_statistics_since(live, middle);
    ASSERT_TRUE(last);
    EXPECT_LT(last->statistics->size(), appended->statistics->size()) << "only the second append";
    EXPECT_FALSE(trace.appended_statistics_since(live, *trace.cache_version(live)))
        << "nothing new";

    LapChange rewrite;
    rewrite.lap_id = kLiveId;
    rewrite.kind = 3;
    // Rewrites samples 590 to 619, all of them newer than what the start version knew. The request
    // from start is refused all the same: one splice since the known version is enough to break
    // the chain of appends.
    rewrite.changed_from = samples - 30;
    rewrite.changed_to = samples;
    rewrite.previous_sample_count = samples;
    rewrite.sample_count = samples;
    rewrite.revision = ++revision;
    environment.laps[kLiveId].revision = revision;
    ASSERT_TRUE(trace.extend_lap_series(rewrite));
    EXPECT_FALSE(trace.appended_statistics_since(live, start))
        << "a rewritten tail is no continuation: the reader starts over";
}

// The scatter pairs only the points a growing lap appended since the version it knows; a known
// version from before a rewritten tail, or the current one, hands it nothing.
TEST_F(LiveLapFixture, AppendedPointsAreWhatTheAppendsBroughtSinceAKnownVersion) {
    ChannelTrace trace = speed_trace();
    const ChannelCacheVersion start = *trace.cache_version(live);
    const std::size_t points_before = trace.lap_series(live)->points().size();
    ASSERT_TRUE(trace.extend_lap_series(grow(60)));
    ASSERT_TRUE(trace.extend_lap_series(grow(60)));
    const auto appended = trace.appended_points_since(live, start);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->version, *trace.cache_version(live));
    const auto& points = trace.lap_series(live)->points();
    // Has to be an ASSERT: the comparison below steps back from the end by this many points and
    // would leave the series if more had been reported.
    ASSERT_EQ(appended->points->size(), points.size() - points_before);
    EXPECT_TRUE(std::equal(appended->points->begin(), appended->points->end(),
                           points.end() - static_cast<std::ptrdiff_t>(appended->points->size())))
        << "the series' own tail, in order";
    EXPECT_FALSE(trace.appended_points_since(live, *trace.cache_version(live))) << "nothing new";

    LapChange rewrite;
    rewrite.lap_id = kLiveId;
    rewrite.kind = 3;
    rewrite.changed_from = samples - 30;
    rewrite.changed_to = samples;
    rewrite.previous_sample_count = samples;
    rewrite.sample_count = samples;
    rewrite.revision = ++revision;
    environment.laps[kLiveId].revision = revision;
    ASSERT_TRUE(trace.extend_lap_series(rewrite));
    EXPECT_FALSE(trace.appended_points_since(live, start));
    // Unlike the append-only queries, this one can also report removed points, so a reader at the
    // start version can catch up without beginning again.
    EXPECT_TRUE(trace.lap_changes_since(live, start)) << "the full walk still bridges it";
}

// A change the lap's series took in place is its newest append or splice; an older change, a
// change of another lap or of a kind not taken in place is not.
TEST_F(LiveLapFixture, TheLatestUpdateMatchesTheChangeTheSeriesTookLast) {
    ChannelTrace trace = speed_trace();
    const LapChange first = grow(60);
    ASSERT_TRUE(trace.extend_lap_series(first));
    EXPECT_TRUE(trace.latest_update_matches(first));
    const LapChange second = grow(60);
    ASSERT_TRUE(trace.extend_lap_series(second));
    EXPECT_FALSE(trace.latest_update_matches(first)) << "no longer the newest";
    EXPECT_TRUE(trace.latest_update_matches(second));

    // Copied from the second append, so the lap and the sample count of 620 carry over; only the
    // fields that make it a rewrite are replaced.
    LapChange rewrite = second;
    rewrite.kind = 3;
    rewrite.changed_from = samples - 30;
    rewrite.changed_to = samples;
    rewrite.previous_sample_count = samples;
    rewrite.revision = ++revision;
    environment.laps[kLiveId].revision = revision;
    EXPECT_FALSE(trace.latest_update_matches(rewrite)) << "not taken yet";
    ASSERT_TRUE(trace.extend_lap_series(rewrite));
    EXPECT_TRUE(trace.latest_update_matches(rewrite)) << "the newest splice";

    // Each of the two copies differs from the accepted rewrite in a single field, revision
    // included in what stays equal, so a match on the revision alone would be caught.
    LapChange elsewhere = rewrite;
    elsewhere.lap_id = kLiveId + 1;
    LapChange other_kind = rewrite;
    other_kind.kind = 2;
    EXPECT_FALSE(trace.latest_update_matches(elsewhere));
    EXPECT_FALSE(trace.latest_update_matches(other_kind));
}

TEST_F(LiveLapFixture, RefusedChangesLeaveTheSeriesAlone) {
    ChannelTrace trace = speed_trace();
    LapChange empty = grow(0);
    EXPECT_FALSE(trace.extend_lap_series(empty)) << "an append of nothing";
    LapChange skipping = grow(60);
    skipping.revision = ++revision;  // two ahead of the cache
    EXPECT_FALSE(trace.extend_lap_series(skipping)) << "the gap is not covered";
    // Merged changes are keyed by the revision the series stands at. The refused notices left it
    // at 1, and the entry reaches from there to the notice's revision, covering samples 500 to
    // 560.
    environment.merged[1] = skipping;
    EXPECT_TRUE(trace.extend_lap_series(skipping)) << "the merged change covers the gap";
    trace.set_smoothness(0.0011);
    EXPECT_FALSE(trace.extend_lap_series(grow(60))) << "smoothed channels are computed whole";
    // 500 + 60 from the merged change. The last growth, to 620, was refused and left no trace in
    // the series.
    EXPECT_EQ(trace.lap_series(live)->appended(), 560u);
}

TEST_F(LiveLapFixture, RefreshExtendsALiveLapBehindItsData) {
    ChannelTrace trace = speed_trace();
    // Remembered before the growth, since the merged change has to be filed under the revision the
    // trace still has.
    const std::uint64_t known = revision;
    const LapChange change = grow(90);
    environment.merged[known] = change;
    // No notice is handed over; the trace sees that its series is behind the published lap and
    // asks for the merged change to extend it from 500 to 590 samples.
    trace.refresh_series(trace.drawn_laps(), true);
    EXPECT_EQ(trace.computations_started(), 1u);
    expect_equals_full_computation(trace);
    environment.merged.clear();
    (void)grow(30);  // no merged change reaches back: a new computation
    trace.refresh_series(trace.drawn_laps(), true);
    // Counted when a computation starts, so the app need not run before this check.
    EXPECT_EQ(trace.computations_started(), 2u);
}

}  // namespace
}  // namespace kelvanor::desk::traces
