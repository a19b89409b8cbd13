/*
 * Checks small pure rules that turn lap and channel data into the inputs of later calculations:
 * pairing by index, cutting to a window and dropping absent entries. Most cases mix present and
 * absent values, because the rules differ in whether an absent entry is dropped, kept as absent or
 * makes the whole result fail.
 */
#include "telemetry-lib/laps/gathering_rules.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(GatheringRules, PairsLapTimesWithValues) {
    using Pairs = std::vector<std::pair<double, std::optional<double>>>;
    // Pairing goes by index: the second lap has no time, so it is dropped along with its value 20.
    // The third lies past the end of the two values, so it keeps its time and gets an absent
    // value.
    const std::vector<std::optional<double>> times{1.0, std::nullopt, 3.0};
    EXPECT_EQ(pair_lap_times_with_values(times, std::vector<std::optional<double>>{10.0, 20.0}),
              (Pairs{{1.0, 10.0}, {3.0, std::nullopt}}));
    EXPECT_EQ(pair_lap_times_with_values(times, std::nullopt),
              (Pairs{{1.0, std::nullopt}, {3.0, std::nullopt}}));
}

TEST(GatheringRules, SectorPlacementsNeedEverySector) {
    const TrackHandle track = testing::make_circuit_track(testing::CircuitSpec{});
    const auto distances = *track->sector_distances();
    const auto placed = sector_placements(*track, distances);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 3u);
    EXPECT_NEAR((*placed)[0][0], 0.0, 1e-9);  // the first sector starts at the finish
    EXPECT_NEAR((*placed)[0][3], 1.0, 0.05);  // heading north there
    EXPECT_FALSE(sector_placements(*track, {distances[0], distances[1]}));
}

TEST(GatheringRules, IndexRules) {
    // The window includes its start and excludes its end, and results count from its start: 5 lies
    // before it, 10 becomes 0 and 20 is left out.
    EXPECT_EQ(window_discontinuities({5, 10, 20}, 10, 20), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(window_discontinuities({5, 10, 20}, 0, 30), (std::vector<std::uint64_t>{5, 10, 20}));
    // The absent entry is skipped but still uses up an index, so 7.0 keeps index 3, and equal
    // values each keep their own pair.
    EXPECT_EQ(present_value_index_pairs({2.0, std::nullopt, 2.0, 7.0}, 0),
              (std::vector<std::pair<double, std::uint64_t>>{{2.0, 0}, {2.0, 2}, {7.0, 3}}));
    // An input passes only if it is declared with false: lap is declared with true, and offset is
    // not declared.
    EXPECT_EQ(declared_number_inputs({{"gain", 2}, {"lap", 5}, {"offset", 1}},
                                     {{"gain", false}, {"lap", true}}),
              (std::vector<std::pair<std::string, double>>{{"gain", 2}}));
}

TEST(ChannelColumnRules, ScriptInputsPopulatedPositionsAndRanges) {
    const auto ints = ChannelValues::from_optional_ints({3, std::nullopt, -4});
    EXPECT_EQ(script_input_values(ints, 3),
              (std::vector<std::optional<double>>{3.0, std::nullopt, -4.0}));
    EXPECT_EQ(script_input_values(std::nullopt, 5), std::vector<std::optional<double>>(5));
    const std::vector<UnpopulatedValue> classes{{true, SampleValue::absent(ChannelType::Float)},
                                                {false, SampleValue::absent(ChannelType::Float)},
                                                {true, SampleValue::absent(ChannelType::Int)}};
    EXPECT_EQ(populated_channel_positions({4, 7, 9}, classes), (std::vector<std::size_t>{4, 9}));
    const std::vector<TelemetryChannel> channels{
        TelemetryChannel{ints, ChannelName("s", "n"), CanonicalUnit::Count}};
    // An empty range keeps the channel and its name and drops only the values, so the list of
    // channels does not depend on the range.
    const auto empty = channels_in_range(channels, 0, 0);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].values.size(), 0u);
    EXPECT_EQ(empty[0].name, ChannelName("s", "n"));
    // The slice is indexed from its own start, so source index 2, which holds -4, becomes index 1.
    EXPECT_EQ(channels_in_range(channels, 1, 3)[0].values.optional_int(1), -4);
}

}  // namespace
}  // namespace kelvanor::telemetry
