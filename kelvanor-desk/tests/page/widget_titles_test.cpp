/*
 * Checks how typed bucket counts are parsed and how default titles are put together from channel
 * names and an aggregation.
 */
#include "kelvanor-desk/page/widget_titles.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(WidgetTitles, BucketCountsAreDigitsWorthOneTo512) {
    // The last row is 2^64 + 1. Unchecked 64-bit arithmetic would wrap it round to 1, a valid
    // count, so the row holds only if overflow is detected. A leading plus and leading zeros are
    // accepted, while blanks on either side are not trimmed.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"1", 1},
        {"512", 512},
        {"+8", 8},
        {"0008", 8},
        {"0", std::nullopt},
        {"513", std::nullopt},
        {"-4", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 8", std::nullopt},
        {"8 ", std::nullopt},
        {"8.0", std::nullopt},
        {"", std::nullopt},
        {"++8", std::nullopt},
        {"18446744073709551617", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(valid_bucket_count(text), expected) << '"' << text << '"';
}

// Builds a choice that holds a shared script with only its name set, which is all the title needs.
telemetry::scripting::AggregationChoice library_script(std::string display_name) {
    telemetry::scripting::ScriptedAggregation script;
    script.name = std::make_shared<const std::string>(std::move(display_name));
    return {std::make_shared<const telemetry::scripting::ScriptedAggregation>(std::move(script))};
}

TEST(WidgetTitles, DefaultTitlesNameTheirChannels) {
    using telemetry::Aggregation;
    EXPECT_EQ(default_value_title("Speed", {Aggregation::Max}), "Speed (Max)");
    EXPECT_EQ(default_value_title("Speed", {Aggregation::Current}), "Speed");
    EXPECT_EQ(default_value_title("Speed", library_script("Fuel per lap")), "Speed (Fuel per lap)");
    // Only the built-in kind goes unnamed; a library script may be called "Current" too.
    EXPECT_EQ(default_value_title("Speed", library_script("Current")), "Speed (Current)");
    // The second argument comes first in a scatter title.
    EXPECT_EQ(default_scatter_title("Speed", "Brake"), "Brake vs Speed");
    EXPECT_EQ(default_histogram_title("Speed"), "Speed Histogram");
}

}  // namespace
}  // namespace kelvanor::desk
