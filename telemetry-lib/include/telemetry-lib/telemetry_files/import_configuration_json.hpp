#pragma once

#include <expected>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

// JSON forms of channel identities and import choices, the same in memory, in
// compact text and in indented text. Enumerations follow one rule: a variant
// without data is its name as a string, a variant with data an object with one
// member, the variant name, holding the data. Reading also takes a data-less
// variant as a one-member object holding null.
namespace kelvanor::telemetry {

// {"system": ..., "name": ...}, both members always present.
json::Json channel_name_to_json(const ChannelName& name);
std::expected<ChannelName, json::JsonFormError> channel_name_from_json(const json::Json& value);

// The variant name, such as "LongitudinalG".
json::Json labeled_channel_to_json(LabeledChannel channel);
std::expected<LabeledChannel, json::JsonFormError> labeled_channel_from_json(
    const json::Json& value);

// "IBT", "VBO", "PI", "KLN", "CSV", "Other" or "LMU".
json::Json telemetry_source_to_json(TelemetrySource source);
std::expected<TelemetrySource, json::JsonFormError> telemetry_source_from_json(
    const json::Json& value);

// All fifteen members in field order ("speed" .. "vertical_g"); an absent
// optional name is null, never left out.
json::Json mandatory_channel_names_to_json(const MandatoryChannelNames& names);
std::expected<MandatoryChannelNames, json::JsonFormError> mandatory_channel_names_from_json(
    const json::Json& value);

// "None", or {"Defined"|"Explicit"|"Remembered": <ChannelName>}.
json::Json labeled_channel_assignment_to_json(const LabeledChannelAssignment& assignment);
std::expected<LabeledChannelAssignment, json::JsonFormError> labeled_channel_assignment_from_json(
    const json::Json& value);

// The form a configuration is fingerprinted by: "assignments" and
// "source_units" keyed by labeled channel name in role order, "time_unit" (name
// or null), "requires_source_units".
json::Json configuration_to_json(const Configuration& configuration);

}  // namespace kelvanor::telemetry
