#include "kelvanor-desk-model/traces/lap_cache.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/traces/series_chunk_building.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::LapAxis;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptArgBinding;
using telemetry::scripting::ScriptedMathChannel;

LapCacheRequest speed_request(const telemetry::LapPtr& lap, LapAxis axis, UnitSet units) {
    LapCacheRequest request;
    request.lap = lap;
    request.x_axis = axis;
    request.unit_system = units;
    return request;
}

// Every point of the series is the lap's own reading at the sample it came from, and the series
// reads that value back at the point's x.
TEST(LapCache, SpeedOverTrackDistanceEqualsTheLapsOwnReadings) {
    for (const auto& run : {test::amg_laps(), test::vbo_laps()}) {
        ASSERT_GE(run.laps.size(), 2u) << run.name;
        for (std::size_t k = 0; k < 2; ++k) {
            const auto& lap = run.laps[k];
            const auto cache =
                compute_lap_cache(speed_request(lap, LapAxis::TrackDistance, UnitSet::Metric));
            ASSERT_TRUE(cache) << run.name;
            const LapSeries& series = cache->series;
            const auto positions = lap->all_sample_positions();
            EXPECT_EQ(series.appended(), positions.size());
            // An in-lap leaves the track through the pits, where track distance runs backwards.
            EXPECT_GT(series.points().size(), positions.size() / 2) << run.name << " lap " << k;
            for (std::size_t p = 0; p < series.points().size(); p += 17) {
                const double position = positions.at(series.point_samples()[p]);
                const auto [x, y] = series.points()[p];
                EXPECT_DOUBLE_EQ(x, *lap->track_distance_at(position));
                EXPECT_NEAR(y, *lap->speed_at(position) * 3.6, 1e-9);
                EXPECT_EQ(series.value_at(x), y);
            }
        }
    }
}

TEST(LapCache, DisplayUnitFollowsTheUnitSetUnlessTheOverrideNamesTheQuantity) {
    const auto run = test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    auto request = speed_request(run.laps[1], LapAxis::Time, UnitSet::Imperial);
    const auto mph = compute_lap_cache(request);
    request.unit_system = UnitSet::Metric;
    const auto kmh = compute_lap_cache(request);
    request.display_unit_override = ConcreteUnit(telemetry::PressureUnit::Bar);  // another quantity
    const auto ignored = compute_lap_cache(request);
    request.display_unit_override = ConcreteUnit(telemetry::SpeedUnit::Knots);
    const auto knots = compute_lap_cache(request);
    ASSERT_TRUE(mph && kmh && ignored && knots);
    const auto [x, y] = kmh->series.points()[100];
    EXPECT_NEAR(mph->series.value_at(x).value(), y / 1.609344, 1e-9);
    EXPECT_EQ(ignored->series.value_at(x), y);
    EXPECT_NEAR(knots->series.value_at(x).value(), y / 1.852, 1e-9);
}

TEST(LapCache, NoResultWithoutALapOrWithoutTheChannel) {
    EXPECT_FALSE(compute_lap_cache({}));
    const auto run = test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    LapCacheRequest request = speed_request(run.laps[0], LapAxis::Time, UnitSet::Metric);
    request.channel = Channel(telemetry::ChannelName{"", "No Such Channel"});
    EXPECT_FALSE(compute_lap_cache(request));
    request.channel = Channel(ComputedChannel::DeltaT);  // needs a reference lap
    EXPECT_FALSE(compute_lap_cache(request));
}

// A live lap grows in chunks read sample by sample; the result must equal the whole-lap
// computation.
TEST(LapCache, LiveAppendsEqualAFullRecompute) {
    const auto run = test::vbo_laps();
    ASSERT_GE(run.laps.size(), 2u);
    const auto& lap = run.laps[1];
    for (const auto& [channel, axis] :
         {std::pair{Channel(BaseChannel::Speed), LapAxis::Distance},
          std::pair{Channel(ComputedChannel::ElapsedTime), LapAxis::TrackDistance}}) {
        LapCacheRequest request = speed_request(lap, axis, UnitSet::Metric);
        request.channel = channel;
        request.collect_statistics = true;
        request.collect_readouts = true;
        const auto full = compute_lap_cache(request);
        ASSERT_TRUE(full);
        const auto positions = lap->all_sample_positions();
        const ChunkOptions options{
            .x_axis = axis,
            .unit = resolve_display_unit(*channel_quantity(channel, *lap), std::nullopt,
                                         UnitSet::Metric),
            .collect_readouts = true,
            .collect_statistics = true,
        };
        LapSeries live;
        for (std::uint64_t from = 0; from < positions.size(); from += 60) {
            const std::uint64_t to = std::min<std::uint64_t>(from + 60, positions.size());
            auto values =
                values_sample_by_sample(channel, *lap, nullptr, positions, from, to, axis);
            ASSERT_TRUE(values);
            ASSERT_TRUE(live.append_chunk(
                chunk_from_values(*lap, positions, from, std::move(*values), options)));
        }
        const LapSeries& whole = full->series;
        ASSERT_EQ(live.points().size(), whole.points().size());
        for (std::size_t i = 0; i < whole.points().size(); ++i) {
            EXPECT_DOUBLE_EQ(live.points()[i].first, whole.points()[i].first);
            EXPECT_NEAR(live.points()[i].second, whole.points()[i].second, 1e-9);
        }
        EXPECT_EQ(live.segments(), whole.segments());
        EXPECT_EQ(live.blocks().size(), whole.blocks().size());
        EXPECT_NEAR(*live.aggregate(Aggregation::Mean), *whole.aggregate(Aggregation::Mean), 1e-9);
        EXPECT_EQ(live.statistic_samples_snapshot()->size(),
                  whole.statistic_samples_snapshot()->size());
    }
}

// The delta time to the reference in milliseconds, from a channel input that reads Delta T by
// default (or by an explicit argument).
constexpr std::string_view delta_ms_script = R"(return { name = "Delta ms", unit = "ms",
  inputs = { { name = "dt", kind = "channel", unit = "s", default = { predefined = "delta_t" } } },
  on_sample = function(state, sample, emit)
    local v = sample.channels.dt
    if v ~= nil then emit({ timestamp = sample.time, value = v * 1000 }) end
  end })";

Channel scripted_channel(std::string_view source) {
    auto meta = telemetry::scripting::parse_script_meta_cached(std::string(source), {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return MathChannel::scripted(
        ScriptedMathChannel::from_declaration(**meta, std::string(source), std::nullopt));
}

Channel delta_ms_bound_to_delta_t() {
    const Channel channel = scripted_channel(delta_ms_script);
    return MathChannel::scripted(channel.math()->scripted_channel()->with_argument(
        "dt", ScriptArgBinding{Channel(ComputedChannel::DeltaT)}));
}

LapCacheRequest against(const telemetry::LapPtr& lap, const telemetry::LapPtr& reference,
                        Channel channel, LapAxis axis) {
    LapCacheRequest request = speed_request(lap, axis, UnitSet::Metric);
    request.reference_lap = reference;
    request.channel = std::move(channel);
    return request;
}

// The laps of the other VBO run, found on the track of the first run's laps (both runs lap the
// same circuit), as a page compares laps of two files.
std::vector<telemetry::LapPtr> laps_on_track(const std::string& relative,
                                             const telemetry::TrackHandle& track) {
    std::vector<telemetry::LapPtr> laps;
    const auto file = test::read_test_file(relative);
    if (!file)
        return laps;
    for (telemetry::Lap& lap : telemetry::LapDetector::from_track(file, track).detect_all_laps())
        laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    return laps;
}

// The script's series is the built-in Delta T's, point for point, a thousand times larger: the
// script ran against the lap's own reference. Another reference gives other values, so the run
// against the first is not handed out for it.
TEST(LapCache, ScriptReadingDeltaTRunsAgainstTheLapsReference) {
    const auto run = test::vbo_laps();
    ASSERT_GE(run.laps.size(), 2u);
    const auto other = laps_on_track("vbo/25IR05_RdAm_FP1_Run01_KO.vbo", run.laps[0]->track());
    ASSERT_FALSE(other.empty());
    const struct {
        const char* name;
        Channel channel;
    } scripts[] = {{"default input", scripted_channel(delta_ms_script)},
                   {"explicit argument", delta_ms_bound_to_delta_t()}};
    const struct {
        const char* name;
        telemetry::LapPtr lap;
        telemetry::LapPtr reference;
    } comparisons[] = {{"second lap against the first", run.laps[1], run.laps[0]},
                       {"first lap against the second", run.laps[0], run.laps[1]},
                       {"other file's lap against the first", other.back(), run.laps[0]}};
    for (const auto& script : scripts) {
        std::vector<double> firsts;
        for (const auto& comparison : comparisons) {
            SCOPED_TRACE(std::string(script.name) + ", " + comparison.name);
            const auto& lap = comparison.lap;
            const auto delta = compute_lap_cache(
                against(lap, comparison.reference, ComputedChannel::DeltaT, LapAxis::Distance));
            const auto scripted = compute_lap_cache(
                against(lap, comparison.reference, script.channel, LapAxis::Distance));
            ASSERT_TRUE(delta);
            ASSERT_TRUE(scripted);
            const auto& expected = delta->series.points();
            const auto& got = scripted->series.points();
            ASSERT_GT(expected.size(), 100u);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t p = 0; p < got.size(); ++p) {
                ASSERT_DOUBLE_EQ(got[p].first, expected[p].first) << p;
                ASSERT_NEAR(got[p].second, expected[p].second * 1000.0, 1e-6) << p;
            }
            firsts.push_back(got.back().second);
        }
        // The laps lose and gain time on each other: a run shared across references would
        // give one lap's values for another.
        EXPECT_NE(firsts[0], firsts[1]);
        EXPECT_NE(firsts[0], firsts[2]);
    }
}

// Speed doubled, read from an input bound to Speed (the script names no channel the reference
// could matter to) or from an input whose default names it (the script is then handed the
// reference, which it does not read).
constexpr std::string_view doubled_speed_script = R"(return { name = "Doubled", unit = "km/h",
  inputs = { { name = "v", kind = "channel", unit = "km/h" } },
  on_sample = function(state, sample, emit)
    local v = sample.channels.v
    if v ~= nil then emit({ timestamp = sample.time, value = v * 2 }) end
  end })";
constexpr std::string_view doubled_default_speed_script = R"(return { name = "Doubled",
  unit = "km/h",
  inputs = { { name = "v", kind = "channel", unit = "km/h", default = { predefined = "speed" } } },
  on_sample = function(state, sample, emit)
    local v = sample.channels.v
    if v ~= nil then emit({ timestamp = sample.time, value = v * 2 }) end
  end })";

// Without a reference lap a script that needs one draws nothing, as the built-in Delta T; a
// script that reads no reference channel draws alike with and without one.
TEST(LapCache, ReferenceLapOnlyMattersToScriptsThatCompareAgainstIt) {
    const auto run = test::vbo_laps();
    ASSERT_GE(run.laps.size(), 2u);
    const auto& lap = run.laps[1];
    EXPECT_FALSE(
        compute_lap_cache(against(lap, nullptr, ComputedChannel::DeltaT, LapAxis::Distance)));
    EXPECT_FALSE(compute_lap_cache(
        against(lap, nullptr, scripted_channel(delta_ms_script), LapAxis::Distance)));
    const Channel bound = MathChannel::scripted(
        scripted_channel(doubled_speed_script)
            .math()
            ->scripted_channel()
            ->with_argument("v", ScriptArgBinding{Channel(BaseChannel::Speed)}));
    const auto speed = compute_lap_cache(against(lap, nullptr, BaseChannel::Speed, LapAxis::Time));
    ASSERT_TRUE(speed);
    for (const Channel& doubled : {bound, scripted_channel(doubled_default_speed_script)}) {
        const auto alone = compute_lap_cache(against(lap, nullptr, doubled, LapAxis::Time));
        const auto compared = compute_lap_cache(against(lap, run.laps[0], doubled, LapAxis::Time));
        ASSERT_TRUE(alone && compared);
        ASSERT_EQ(alone->series.points().size(), speed->series.points().size());
        EXPECT_EQ(compared->series.points(), alone->series.points());
        for (std::size_t p = 0; p < alone->series.points().size(); p += 13)
            EXPECT_NEAR(alone->series.points()[p].second, speed->series.points()[p].second * 2,
                        1e-9);
    }
}

}  // namespace
}  // namespace kelvanor::desk::traces
