#pragma once

#include <expected>

#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

// {"name": {"system", "name"}, "unit": "Speed", "channel_type": "Float"}.
json::Json akln_channel_to_json(const AklnChannel& channel);
std::expected<AklnChannel, json::JsonFormError> akln_channel_from_json(const json::Json& value);

// The 13 fields of a stream header in wire order; identifiers and the
// fingerprint as arrays of byte numbers.
json::Json akln_stream_header_to_json(const AklnStreamHeader& header);
std::expected<AklnStreamHeader, json::JsonFormError> akln_stream_header_from_json(
    const json::Json& value);

}  // namespace kelvanor::telemetry
