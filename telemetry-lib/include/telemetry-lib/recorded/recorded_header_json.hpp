#pragma once

#include <expected>

#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

// Reads the JSON forms that recorded_header_to_json writes. `format`,
// `stream`, `rows`, `events`, `source` and `revision` are required,
// `publication_generation` is 0 and `configuration` none when absent; members
// it does not know are ignored. Failures are the reader's text.
std::expected<RecordedHeader, json::JsonFormError> recorded_header_from_json(
    const json::Json& value);
std::expected<RecordedConfiguration, json::JsonFormError> recorded_configuration_from_json(
    const json::Json& value);

}  // namespace kelvanor::telemetry
