/*
 * Assembles the JSON document that describes an outing: its recorded channels, the predefined
 * script channels with their availability, and the channel configuration. build_outing_metadata
 * reads units, mappings and assignments from the telemetry file, while the name, the sample count
 * and the two 16-byte identifiers are copied as the caller gives them. Availability is judged from
 * mappings, reference needs and track configuration, without looking at samples, so the document
 * says what may be queried and not what a lap will return.
 */
#include "kelvanor-analysis-core/metadata/outing_metadata.hpp"

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/imports/import_mappings.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using telemetry::scripting::Channel;

// The predefined script channels in the document's order; the last ten are
// computed per lap.
constexpr const auto& predefined_names = telemetry::scripting::kPredefinedNames;
constexpr std::size_t first_computed = 16;

Json canonical_unit_json(std::optional<telemetry::CanonicalUnit> kind) {
    return kind ? telemetry::unit_to_json(telemetry::ConcreteUnit::canonical_of(*kind))
                : Json(nullptr);
}

// The bytes are written as a list of sixteen numbers, not as UUID text.
Json bytes_json(const std::array<std::uint8_t, 16>& bytes) {
    Json list = Json::array();
    for (const std::uint8_t byte : bytes) {
        list.push_back(byte);
    }
    return list;
}

Json channel_entries(const telemetry::TelemetryFile& source,
                     const application::Uuid& id_namespace) {
    Json channels = Json::array();
    // The list is shared and immutable: the read lock is held only to take it.
    const auto list = source.storage().read()->channels;
    for (const auto& channel : *list) {
        const Json name = telemetry::channel_name_to_json(channel.name);
        const auto source_unit = source.source_unit(channel.name);
        Json entry = Json::object();
        // The id is derived from the namespace and the JSON text of the name, so a channel's
        // position or unit does not affect it, while a change to how names are serialized would
        // change the ids.
        entry["id"] = identity_digest(id_namespace, "channel", name.dump()).to_string();
        entry["source_unit"] = source_unit ? telemetry::unit_to_json(*source_unit) : Json(nullptr);
        entry["name"] = name;
        entry["unit"] = canonical_unit_json(channel.unit);
        entry["value_type"] = channel.values.is_int() ? "Int" : "Float";
        channels.push_back(std::move(entry));
    }
    return channels;
}

Json predefined_entry(std::size_t index, const telemetry::scripting::OutingView& outing,
                      const telemetry::MandatoryChannelNames& names,
                      bool track_geometry_configured) {
    const std::string_view name = predefined_names[index];
    const auto channel = Channel::from_predefined_name(name, names);
    // A name that yields no channel leaves the unit empty too and so ends up in the "No source
    // channel is mapped" branch, unless it is track_distance.
    const auto unit = channel ? channel->canonical_unit(outing) : std::nullopt;
    Json entry = Json::object();
    entry["name"] = name;
    entry["unit"] = canonical_unit_json(unit);
    // The branches are ordered by precedence. A needed reference comes first, and track_distance
    // is settled by the track geometry before the unit test, so for it a missing unit is not given
    // as the reason. The unit written above stays in the entry even when the channel is
    // unavailable.
    if (channel && channel->requires_reference()) {
        entry["availability"] = "unavailable";
        entry["reason"] = "A reference lap is required";
    } else if (name == "track_distance" && track_geometry_configured) {
        entry["availability"] = "requires_lap_context";
        entry["reason"] =
            "Track geometry is configured; query a lap to check its projection and "
            "coverage";
    } else if (name == "track_distance") {
        entry["availability"] = "unavailable";
        entry["reason"] = "Track geometry is required";
    } else if (!unit) {
        entry["availability"] = "unavailable";
        entry["reason"] = "No source channel is mapped";
    } else {
        entry["availability"] = "available_by_mapping";
        entry["reason"] = nullptr;
    }
    // The flag depends on the position in predefined_names: index 15 gives false, index 16 gives
    // true. Reordering or inserting names there means adjusting first_computed.
    entry["computed"] = index >= first_computed;
    entry["sample_coverage"] = "not_evaluated";
    return entry;
}

Json channel_configuration(const telemetry::TelemetryFile& source, const MetadataHeader& header) {
    Json assignments = Json::object();
    // The role's JSON form must be a string, as it becomes the object key.
    for (const auto& [role, assignment] : source.labeled_assignments()) {
        assignments[telemetry::labeled_channel_to_json(role).get<std::string>()] =
            telemetry::labeled_channel_assignment_to_json(assignment);
    }
    const auto time_unit = source.source_time_unit();
    Json configuration = Json::object();
    // The content of the configuration, not the recording's revision: a source configuration
    // change is made against it and refused once the outing was configured otherwise.
    configuration["revision"] = telemetry::Configuration::of_file(source).fingerprint();
    configuration["assignments"] = std::move(assignments);
    // Without a header configuration this is false, not null.
    configuration["requires_import_units"] =
        header.configuration && header.configuration->requires_import_units;
    configuration["source_time_unit"] =
        time_unit ? telemetry::time_unit_to_json(*time_unit) : Json(nullptr);
    configuration["sample_time_unit"] = "s";
    configuration["sample_time_origin"] = "outing_start";
    configuration["values_already_converted"] = true;
    configuration["mappings"] = build_import_mappings(source).rows;
    configuration["allowed_time_units"] = allowed_time_units();
    return configuration;
}

}  // namespace

Json build_outing_metadata(const telemetry::TelemetryFile& source,
                           const application::Uuid& id_namespace, const MetadataHeader& header,
                           std::uint64_t sample_count, bool track_geometry_configured) {
    const telemetry::scripting::FileOutingView outing(source);
    const telemetry::MandatoryChannelNames names = source.mandatory_channel_names();
    Json predefined = Json::array();
    // One outing view and one set of mandatory names serve all entries, so they are judged against
    // the same mappings.
    for (std::size_t i = 0; i < predefined_names.size(); ++i) {
        predefined.push_back(predefined_entry(i, outing, names, track_geometry_configured));
    }
    Json document = Json::object();
    document["name"] = header.name ? Json(*header.name) : Json(nullptr);
    document["samples"] = sample_count;
    document["channels"] = channel_entries(source, id_namespace);
    document["predefined_mappings"] = telemetry::mandatory_channel_names_to_json(names);
    document["predefined"] = std::move(predefined);
    document["channel_configuration"] = channel_configuration(source, header);
    document["logical_session"] = bytes_json(header.logical_session);
    document["stream_epoch"] = bytes_json(header.stream_epoch);
    return document;
}

}  // namespace kelvanor::analysis
