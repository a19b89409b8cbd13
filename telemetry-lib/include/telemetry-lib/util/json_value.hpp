#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor::telemetry::json {

// Documents keep their members in written order. Numbers stay apart by kind:
// unsigned (u64), signed (i64, only for negative values) and floating (f64).
// Object lookups are linear, so very large maps belong in other structures.
using Json = nlohmann::ordered_json;

// The value of a 32-bit float as a JSON number that is written as the float's
// own shortest text ("0.1" for 0.1f, not the digits of its double widening).
// Non-finite floats become null, as JSON has no text for them.
Json f32_number(float value);

// Strict number reads that never convert between kinds silently: an unsigned
// read takes only a non-negative integer, a signed read an integer within i64,
// a floating read any number (integers widened). Nothing for anything else.
std::optional<std::uint64_t> as_u64(const Json& value);
std::optional<std::int64_t> as_i64(const Json& value);
std::optional<double> as_f64(const Json& value);

// Name of a value's JSON type for messages: "null", "boolean", "integer",
// "number", "string", "array" or "object".
std::string_view type_name(const Json& value);

}  // namespace kelvanor::telemetry::json
