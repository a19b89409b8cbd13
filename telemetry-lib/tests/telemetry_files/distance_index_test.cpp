/*
 * Checks distance searches when the chosen distance channel holds NaN or values out of order. Each
 * file takes the whole route of saving, opening and configuring, so the index is built from an
 * explicitly chosen channel and not from the mandatory one. The searches then have to go by
 * distance value, with sample numbers only as the result, and laps over the whole file must agree
 * with them.
 */
#include "telemetry-lib/telemetry_files/distance_index.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "native/native_test_support.hpp"
#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const ChannelName chosen("x", "d");

// A kln file holding a float channel x::d with the given values, opened the
// way a user opens it and then configured with x::d as its distance.
TelemetryFile opened_with_chosen_distance(const std::vector<std::optional<double>>& d) {
    std::vector<double> times(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        times[i] = static_cast<double>(i);
    }
    TelemetrySamples samples = testing::samples_with(times);
    // The values go in as an extra channel because from_samples refuses a NaN in the mandatory
    // distance; x::d becomes the distance only through the configuration below.
    samples.channels.push_back(
        {ChannelValues::from_optional_floats(d), chosen, CanonicalUnit::Distance});
    const native_test::TempPath path("chosen_distance.kln");
    EXPECT_TRUE(write_native_file(testing::build(std::move(samples)), path.path()));
    auto opened = open_telemetry_file(path.path());
    EXPECT_TRUE(opened) << opened.error().text();
    Configuration configuration = Configuration::of_file(*opened);
    configuration.assignments[LabeledChannel::Distance] =
        LabeledChannelAssignment::explicit_choice(chosen);
    auto configured = apply_configuration(configuration, *opened);
    EXPECT_TRUE(configured) << configured.error().message;
    return *configured;
}

TEST(ChosenDistanceChannel, NotANumberAmongTheDistancesIsSearchedInKeyOrder) {
    const TelemetryFile file = opened_with_chosen_distance({0.0, nan, 5.0});
    EXPECT_EQ(file.first_sample_at_distance(1, 10), 2u);
    EXPECT_EQ(file.last_sample_at_distance(0, 4), 0u);
    EXPECT_EQ(file.fractional_index_at_distance(5), 2.0);
    // The NaN at sample 1 is passed over, so 3 lies between 0 at sample 0 and 5 at sample 2: 2 * 3
    // / 5 = 1.2.
    EXPECT_DOUBLE_EQ(file.fractional_index_at_distance(3).value_or(-1), 1.2);
    // Above the last number lies only the not-a-number: nothing to interpolate toward.
    EXPECT_EQ(file.fractional_index_at_distance(6), std::nullopt);
    EXPECT_EQ(file.fractional_index_at_distance(nan), std::nullopt);

    const auto handle = std::make_shared<const TelemetryFile>(file);
    const auto laps = whole_file_laps(handle, nullptr);
    ASSERT_EQ(laps.size(), 1u);
    // The one lap starts at sample 0, so its position equals the file's fractional index.
    EXPECT_DOUBLE_EQ(laps[0].position_at(LapAxis::Distance, 3).value_or(-1), 1.2);
}

TEST(ChosenDistanceChannel, NumbersOutOfOrderAcrossANotANumberAreFoundByValue) {
    // The order check lets 10, NaN, 5 pass, so the numbers themselves are out of order.
    struct Case {
        const char* name;
        double low;
        double high;
        // The samples with the lowest and the highest distance in the range, not the earliest and
        // latest ones; nullopt when no number lies in it.
        std::optional<std::uint64_t> first;
        std::optional<std::uint64_t> last;
    };
    // By value the order is 5 at sample 2, 7 at sample 4, then 10 at sample 0. The range 0 to 20
    // therefore starts at sample 2 and ends at sample 0.
    const TelemetryFile file = opened_with_chosen_distance({10.0, nan, 5.0, 7.0, 7.0});
    const Case cases[] = {
        {"below every number", 0, 4, std::nullopt, std::nullopt},
        {"the later numbers", 6, 8, 4, 4},
        {"a repeated distance keeps its later sample", 7, 7, 4, 4},
        {"the first number, which the later ones undercut", 8, 20, 0, 0},
        {"every number", 0, 20, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.first_sample_at_distance(c.low, c.high), c.first) << c.name;
        EXPECT_EQ(file.last_sample_at_distance(c.low, c.high), c.last) << c.name;
    }
    // 6 is halfway from 5 at sample 2 to 7 at sample 4, which gives 3.
    EXPECT_DOUBLE_EQ(file.fractional_index_at_distance(6).value_or(-1), 2 + (4 - 2) * 0.5);
}

}  // namespace
}  // namespace kelvanor::telemetry
