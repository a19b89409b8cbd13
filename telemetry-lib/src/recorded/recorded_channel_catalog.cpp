/*
 * Describes a recording's channels as JSON, for callers that need the metadata without the
 * samples. recorded_channel_catalog turns the stream's channel mappings into JSON once and passes
 * them, with the configured source units if there are any, to recorded_channel_entry for each
 * channel. What is not known is written as null, so the keys of the result stay the same.
 */
#include "telemetry-lib/recorded/recorded_channel_catalog.hpp"

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::telemetry {

// channel_units may be null, and a channel may be missing from it; source_unit is null in both
// cases. The unit entry is the canonical one of the channel itself and does not depend on the
// configuration.
json::Json recorded_channel_entry(
    const AklnChannel& channel, const json::Json& predefined_mappings,
    const std::vector<std::pair<ChannelName, ConcreteUnit>>* channel_units) {
    const json::Json name = channel_name_to_json(channel.name);
    json::Json source_unit = nullptr;
    if (channel_units) {
        for (const auto& [unit_channel, unit] : *channel_units) {
            if (unit_channel == channel.name) {
                source_unit = unit_to_json(unit);
                // The first match wins if a channel is listed more than once.
                break;
            }
        }
    }
    json::Json semantics = json::Json::array();
    // The mappings run from key to channel name, so they are searched backwards. Two keys naming
    // the same channel both end up in its list, and an unmapped channel gets an empty array.
    for (const auto& [key, value] : predefined_mappings.items()) {
        if (value == name) {
            semantics.push_back(key);
        }
    }
    json::Json entry = json::Json::object();
    entry["name"] = name;
    entry["unit"] = unit_to_json(ConcreteUnit::canonical_of(channel.unit));
    entry["value_type"] = std::string(channel_type_name(channel.channel_type));
    entry["source_unit"] = std::move(source_unit);
    entry["semantics"] = std::move(semantics);
    entry["sample_coverage"] = "not_evaluated";
    return entry;
}

json::Json recorded_channel_catalog(const AklnStreamHeader& stream,
                                    const RecordedHeader* recorded) {
    const json::Json mappings = mandatory_channel_names_to_json(stream.mandatory_channel_names);
    // Stays null without a recorded header or without a configuration in it, which makes the
    // source units and the source time unit null further down.
    const RecordedConfiguration* configuration =
        recorded && recorded->configuration ? &*recorded->configuration : nullptr;
    const auto* channel_units = configuration ? &configuration->channel_units : nullptr;

    json::Json channels = json::Json::array();
    for (const AklnChannel& channel : stream.channels) {
        channels.push_back(recorded_channel_entry(channel, mappings, channel_units));
    }
    json::Json catalog = json::Json::object();
    catalog["name"] = stream.name ? json::Json(*stream.name) : json::Json(nullptr);
    catalog["channels"] = std::move(channels);
    catalog["predefined_mappings"] = mappings;
    // The row count comes from the recorded header, so null means that it is unknown, whereas 0
    // means an empty recording.
    catalog["samples"] = recorded ? json::Json(recorded->rows) : json::Json(nullptr);
    catalog["absolute_start_microseconds"] = stream.start_time_microseconds
                                                 ? json::Json(*stream.start_time_microseconds)
                                                 : json::Json(nullptr);
    catalog["time_origin"] = "seconds_since_outing_start";
    catalog["sample_time_unit"] = "s";
    catalog["source_time_unit"] = configuration && configuration->time_unit
                                      ? time_unit_to_json(*configuration->time_unit)
                                      : json::Json(nullptr);
    catalog["values_already_converted"] = true;
    catalog["scope"] = "recorded_channel_metadata";
    catalog["computed_availability"] = "requires_analysis_context";
    return catalog;
}

}  // namespace kelvanor::telemetry
