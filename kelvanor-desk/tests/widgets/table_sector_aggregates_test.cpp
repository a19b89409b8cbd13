// A sector's aggregates in one pass equal the library's aggregation of the same samples, over
// stretches of real laps and over samples with gaps.

#include "kelvanor-desk/widgets/table_sector_aggregates.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-desk-model/traces/lap_cache.hpp"
#include "telemetry-lib/aggregation/aggregate_samples.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::Aggregation;

// Flattens a part into the order in which for_each visits it, so that the library and
// SectorAggregates are later given the same sequence.
std::vector<traces::ReadoutValue> in_order(const SectorSamples& part) {
    std::vector<traces::ReadoutValue> out;
    part.for_each([&out](const traces::ReadoutValue& s) { out.push_back(s); });
    return out;
}

// Compares presence first and the number second for each kind, with name and kind in the message
// to tell the runs apart. The span only borrows the samples, so the caller's vector must live
// until the call returns; a temporary argument does.
void expect_same_as_library(std::span<const traces::ReadoutValue> samples,
                            const std::string& name) {
    std::vector<telemetry::TimedSample> timed;
    for (const auto& s : samples)
        timed.push_back({.time = s.x, .value = s.value});
    const SectorAggregates aggregates(SectorSamples{.inside = samples}, true);
    // Kinds 0 to 8 are made by casting, so a kind numbered 9 or higher stays untested until this
    // bound grows.
    for (std::uint8_t k = 0; k < 9; ++k) {
        const auto kind = static_cast<Aggregation>(k);
        const auto expected = telemetry::aggregate_samples(timed, kind);
        const auto actual = aggregates.value(kind);
        // A mismatch here ends the helper before actual is dereferenced without a value; the
        // calling test still goes on to its next stretch.
        ASSERT_EQ(actual.has_value(), expected.has_value()) << name << " kind " << int(k);
        if (expected) {
            // The tolerance is relative above 1 and absolute below: 2000 allows 2e-6, 0.01 allows
            // 1e-9.
            EXPECT_NEAR(*actual, *expected, 1e-9 * std::max(1.0, std::abs(*expected)))
                << name << " kind " << int(k);
        }
    }
}

TEST(SectorAggregates, EqualTheLibrarysAggregatesOverStretchesOfRealLaps) {
    for (const auto& run : {traces::test::amg_laps(), traces::test::vbo_laps()}) {
        for (const auto& lap : run.laps) {
            traces::LapCacheRequest request;
            request.lap = lap;
            request.collect_statistics = true;
            const auto cache = traces::compute_lap_cache(request);
            ASSERT_TRUE(cache);
            const auto samples = cache->series.statistic_samples_snapshot();
            ASSERT_TRUE(samples && samples->size() > 10);
            const double end = samples->back().x;
            // Three thirds that share their borders, a range wider than the whole lap, and one
            // that starts after the last sample.
            for (const auto& [from, to] :
                 std::vector<std::pair<double, double>>{{0.0, end / 3},
                                                        {end / 3, 2 * end / 3},
                                                        {2 * end / 3, end},
                                                        {-1.0, 1e9},
                                                        {end + 1.0, end + 2.0}})
                expect_same_as_library(in_order(samples_between(*samples, from, to)),
                                       run.name + " " + std::to_string(from));
        }
    }
}

// Only the samples at 0 and 1 are neighbours that both hold a number, which leaves one trapezoid
// of area (1 + 3) / 2 = 2. The values 5 and 7 stand alone, cut off by an empty optional and by a
// NaN, so both forms of a gap are covered.
TEST(SectorAggregates, ASampleWithoutAValueBreaksTheTrapezoids) {
    const std::vector<traces::ReadoutValue> samples = {{0.0, 1.0}, {1.0, 3.0}, {2.0, std::nullopt},
                                                       {3.0, 5.0}, {4.0, NAN}, {5.0, 7.0}};
    expect_same_as_library(samples, "gaps");
    const std::vector<traces::ReadoutValue> one = {{2.0, 4.0}};
    expect_same_as_library(one, "one sample");
    expect_same_as_library({}, "no sample");
}

}  // namespace
}  // namespace kelvanor::desk
