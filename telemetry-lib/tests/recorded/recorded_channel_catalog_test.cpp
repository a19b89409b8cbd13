/*
 * Checks the JSON description of a stream's channels, built from a recorded header or, with a null
 * header, for a live source. The stream supplies names, types, roles and start time in both cases,
 * while sample count and source units come from the header and are null without it. A last test
 * pins which concrete unit stands for each kind of quantity.
 */
#include "telemetry-lib/recorded/recorded_channel_catalog.hpp"

#include <gtest/gtest.h>

#include "recorded/recorded_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::named;
using testing::rich_file;
using testing::test_identity;

// Returns the header by value, so it outlives both the snapshot and the file it came from.
RecordedHeader header_of(const TelemetryFile& file) {
    return RecordedSnapshot::capture(file.storage(), test_identity).value().header();
}

TEST(RecordedChannelCatalog, RecordedSourceDescribesEveryChannel) {
    const RecordedHeader header = header_of(rich_file(12, 0));
    const json::Json catalog = recorded_channel_catalog(header.stream, &header);
    std::vector<std::string> keys;
    for (const auto& item : catalog.items()) {
        keys.push_back(item.key());
    }
    // The keys are compared as a list, so their order in the JSON is fixed along with their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "channels", "predefined_mappings", "samples",
                                              "absolute_start_microseconds", "time_origin",
                                              "sample_time_unit", "source_time_unit",
                                              "values_already_converted", "scope",
                                              "computed_availability"}));
    EXPECT_EQ(catalog["name"], "Practice 1");
    EXPECT_EQ(catalog["samples"], 12u);
    EXPECT_EQ(catalog["source_time_unit"], "Milliseconds");
    EXPECT_EQ(catalog["absolute_start_microseconds"], *header.stream.start_time_microseconds);
    const json::Json& channels = catalog["channels"];
    // Five mandatory channels, then gear at index 5 and oil at index 6.
    ASSERT_EQ(channels.size(), 7u);
    EXPECT_EQ(channels[4]["semantics"], json::Json::array({"distance"}));
    EXPECT_EQ(channels[5]["value_type"], "Int");
    // Gear is bound to no role and the fixture gives it no source unit, so the one is an empty
    // list and the other null.
    EXPECT_TRUE(channels[5]["semantics"].empty());
    EXPECT_TRUE(channels[5]["source_unit"].is_null());
    EXPECT_FALSE(channels[6]["source_unit"].is_null());
    EXPECT_EQ(channels[6]["sample_coverage"], "not_evaluated");
}

TEST(RecordedChannelCatalog, LiveSourceHasNoCountsNorSourceUnits) {
    RecordedHeader header = header_of(rich_file(12, 0));
    // A negative start time must come through unchanged.
    header.stream.start_time_microseconds = -5;
    header.stream.channels[0].channel_type = ChannelType::Point;
    (void)header.stream.mandatory_channel_names.set(LabeledChannel::Throttle,
                                                    named("latitude"));  // a slot is free
    // The null header makes this a live source, although the stream itself is the one of a
    // recorded file.
    const json::Json catalog = recorded_channel_catalog(header.stream, nullptr);
    EXPECT_TRUE(catalog["samples"].is_null());
    EXPECT_TRUE(catalog["source_time_unit"].is_null());
    EXPECT_EQ(catalog["absolute_start_microseconds"], -5);
    EXPECT_EQ(catalog["channels"][0]["value_type"], "Point");
    // The latitude channel now serves two roles, and both are listed.
    EXPECT_EQ(catalog["channels"][2]["semantics"], json::Json::array({"latitude", "throttle"}));
    for (const auto& channel : catalog["channels"]) {
        EXPECT_TRUE(channel["source_unit"].is_null());
    }
    // The source time unit is read from the configuration and the sample count from the header
    // itself, so only the unit disappears here.
    header.configuration.reset();
    const json::Json without = recorded_channel_catalog(header.stream, &header);
    EXPECT_EQ(without["samples"], 12u);
    EXPECT_TRUE(without["source_time_unit"].is_null());
}

TEST(RecordedChannelCatalog, UnitsAreTheCanonicalConcreteUnitOfEachKind) {
    // The number is the position of the unit within its kind, so reordering the units of a kind
    // would show up here.
    const std::pair<CanonicalUnit, int> sub_units[] = {
        {CanonicalUnit::Speed, 0},
        {CanonicalUnit::Distance, 2},
        {CanonicalUnit::Time, 2},
        {CanonicalUnit::Angle, 0},
        {CanonicalUnit::AngularVelocity, 0},
        {CanonicalUnit::Acceleration, 0},
        {CanonicalUnit::Volume, 1},
        {CanonicalUnit::Weight, 1},
        {CanonicalUnit::Pressure, 1},
        {CanonicalUnit::Temperature, 0},
        {CanonicalUnit::Percentage, 0},
    };
    for (const auto& [kind, sub_unit] : sub_units) {
        EXPECT_EQ(ConcreteUnit::canonical_of(kind).sub_unit(), sub_unit) << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
