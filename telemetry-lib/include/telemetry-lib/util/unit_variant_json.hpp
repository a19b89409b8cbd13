#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry::json {

// The index of an enumeration value that carries no data, read from its name
// as a string or from an object whose only member is the name holding null.
// Other JSON types are refused expecting "string or map"; an unknown name
// lists `names`; an object member other than null is refused.
std::expected<std::size_t, JsonFormError> read_unit_variant(
    const Json& value, std::span<const std::string_view> names);

// The same from JSON text; text that is not JSON is refused with the reader's
// message.
std::expected<std::size_t, JsonFormError> read_unit_variant_text(
    std::string_view text, std::span<const std::string_view> names);

}  // namespace kelvanor::telemetry::json
