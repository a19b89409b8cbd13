/*
 * Builds small in-memory telemetry files and checks the metadata document made from them. The
 * tests pass a file from `outing` through `document`, then look entries up by name with
 * `predefined` and `id_of`, so the checks there do not depend on list positions. One test covers
 * which predefined channels can be served, given a throttle mapping and track geometry; the other
 * covers what channel ids depend on and the order of the top-level keys.
 */
#include "kelvanor-analysis-core/metadata/outing_metadata.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/building.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using telemetry::CanonicalUnit;
using telemetry::ChannelName;
using telemetry::LabeledChannel;

// The unit defaults to None, so a test that cares only about names can list a channel by its name
// alone.
struct Recorded {
    ChannelName name;
    CanonicalUnit unit = CanonicalUnit::None;
};

// Two samples of the five mandatory channels of system "test", then the given
// channels; the throttle role maps to `throttle` when given.
telemetry::TelemetryFile outing(const std::vector<Recorded>& extra,
                                std::optional<ChannelName> throttle = std::nullopt) {
    auto names = telemetry::MandatoryChannelNames::for_system("test");
    // Runs for an absent throttle too, which leaves that role without a source channel; the
    // "unavailable" cases rest on this.
    EXPECT_TRUE(names.set(LabeledChannel::Throttle, throttle));
    auto samples = telemetry::TelemetrySamples::with_names(names);
    samples.timestamps = {0.0, 1.0};
    std::vector<Recorded> channels;
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        channels.push_back({{"test", role}});
    }
    // The extra channels follow the mandatory ones, so their order in `extra` decides their
    // position in the file.
    channels.insert(channels.end(), extra.begin(), extra.end());
    for (const Recorded& channel : channels) {
        // Two values per channel, matching the two timestamps above.
        samples.channels.push_back(
            {.values = telemetry::ChannelValues::from_optional_floats({0.25, 0.5}),
             .name = channel.name,
             .unit = channel.unit});
    }
    auto file = telemetry::TelemetryFile::from_samples(std::move(samples));
    if (!file) {
        ADD_FAILURE() << file.error().message;
        // ADD_FAILURE does not leave the function, and without a file there is nothing to return,
        // so the run ends here.
        std::abort();
    }
    return *file;
}

application::Uuid namespace_of(std::uint8_t first) {
    application::Uuid id;
    id.bytes[0] = first;
    return id;
}

// The header is left at its defaults, and the sample count is the file's own. `geometry` only
// tells the builder that a track is configured; no track is passed.
Json document(const telemetry::TelemetryFile& file, bool geometry = false,
              application::Uuid id_namespace = namespace_of(1)) {
    return build_outing_metadata(file, id_namespace, MetadataHeader{}, file.sample_count(),
                                 geometry);
}

// The result refers into `metadata`, which must outlive it. On a miss the static null keeps the
// returned reference valid after the failure is recorded.
const Json& predefined(const Json& metadata, const std::string& name) {
    for (const Json& entry : metadata["predefined"]) {
        if (entry["name"] == name) {
            return entry;
        }
    }
    ADD_FAILURE() << "no predefined entry " << name;
    static const Json none;
    return none;
}

// Matches system and name together, since two systems may each record a channel called "rpm". A
// miss records a failure and gives an empty id.
std::string id_of(const Json& metadata, const ChannelName& name) {
    for (const Json& entry : metadata["channels"]) {
        if (entry["name"]["system"] == name.system && entry["name"]["name"] == name.name) {
            return entry["id"].get<std::string>();
        }
    }
    ADD_FAILURE() << "no channel " << name.system << "/" << name.name;
    return {};
}

TEST(OutingMetadata, PredefinedChannelsSayWhetherTheOutingCanServeThem) {
    const auto unmapped = document(outing({}));
    const auto mapped = document(
        outing({{{"ecu", "throttle"}, CanonicalUnit::Percentage}}, ChannelName{"ecu", "throttle"}),
        true);
    // The document is held by reference, so `unmapped` and `mapped` must outlive the cases.
    struct Case {
        const Json& metadata;
        std::string name;
        Json unit;
        std::string availability;
        Json reason;
    };
    // A default-built Json is null, the reason expected of a channel that is available.
    const Json no_reason;
    // An unmapped role has a null unit, whereas a channel without dimension has the text "None".
    // The mapped throttle is recorded in percent but listed as a unit fraction. Geometry alone
    // moves track_distance from "unavailable" to "requires_lap_context", not to available.
    const std::vector<Case> cases = {
        {unmapped, "throttle", Json(), "unavailable", "No source channel is mapped"},
        {unmapped, "brake", Json(), "unavailable", "No source channel is mapped"},
        {mapped, "throttle", {{"Percentage", "UnitFraction"}}, "available_by_mapping", no_reason},
        {unmapped, "speed", {{"Speed", "MetersPerSecond"}}, "available_by_mapping", no_reason},
        {unmapped,
         "computed_yaw_rate",
         {{"AngularVelocity", "DegreesPerSecond"}},
         "available_by_mapping",
         no_reason},
        {unmapped, "delta_t", {{"Time", "Seconds"}}, "unavailable", "A reference lap is required"},
        {unmapped, "time_gain", "None", "unavailable", "A reference lap is required"},
        {unmapped,
         "lateral_offset",
         {{"Distance", "Meters"}},
         "unavailable",
         "A reference lap is required"},
        {unmapped,
         "track_distance",
         {{"Distance", "Meters"}},
         "unavailable",
         "Track geometry is required"},
        {mapped,
         "track_distance",
         {{"Distance", "Meters"}},
         "requires_lap_context",
         "Track geometry is configured; query a lap to check its projection and coverage"},
    };
    for (const Case& c : cases) {
        const Json& entry = predefined(c.metadata, c.name);
        EXPECT_EQ(entry["unit"], c.unit) << c.name;
        EXPECT_EQ(entry["availability"], c.availability) << c.name;
        EXPECT_EQ(entry["reason"], c.reason) << c.name;
        // Coverage is expected to be unevaluated for available channels as well: the document
        // states what can be asked for, not how many samples hold a value.
        EXPECT_EQ(entry["sample_coverage"], "not_evaluated") << c.name;
    }
    // Asserted rather than expected, because the loop below indexes all 26 entries.
    ASSERT_EQ(unmapped["predefined"].size(), 26u);
    for (std::size_t i = 0; i < 26; ++i) {
        // Pins the order of the list: entries 0 to 15 are not computed, 16 to 25 are.
        EXPECT_EQ(unmapped["predefined"][i]["computed"], i >= 16) << i;
    }
    EXPECT_EQ(unmapped["predefined"][16]["name"], "distance_traveled");
}

TEST(OutingMetadata, ChannelIdsFollowTheNameAndTheNamespaceNotThePosition) {
    const ChannelName ecu{"ecu", "rpm"};
    const ChannelName logger{"logger", "rpm"};
    const auto forward = document(outing({{ecu}, {logger}}));
    // Same two channels in swapped positions; an id derived from the index would differ between
    // the documents.
    const auto reversed = document(outing({{logger}, {ecu}}));
    const auto elsewhere = document(outing({{ecu}, {logger}}), false, namespace_of(2));
    EXPECT_EQ(id_of(forward, ecu), id_of(reversed, ecu));
    EXPECT_NE(id_of(forward, ecu), id_of(forward, logger));
    EXPECT_NE(id_of(forward, ecu), id_of(elsewhere, ecu));
    // The text form of a UUID: 32 hex digits and four hyphens.
    EXPECT_EQ(id_of(forward, ecu).size(), 36u);

    EXPECT_TRUE(forward["name"].is_null());
    EXPECT_EQ(forward["samples"], 2);
    EXPECT_TRUE(forward["channel_configuration"]["source_time_unit"].is_null());
    std::vector<std::string> keys;
    for (const auto& [key, value] : forward.items()) {
        keys.push_back(key);
    }
    // The vectors are compared in order, so moving a key fails this as surely as adding or
    // dropping one.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "samples", "channels", "predefined_mappings",
                                              "predefined", "channel_configuration",
                                              "logical_session", "stream_epoch"}));
}

}  // namespace
}  // namespace kelvanor::analysis
