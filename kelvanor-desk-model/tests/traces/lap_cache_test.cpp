#include "kelvanor-desk-model/traces/lap_cache.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/traces/series_chunk_building.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::LapAxis;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;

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

}  // namespace
}  // namespace kelvanor::desk::traces
