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

// A value already written as JSON text, which the writer copies as it is: a
// large document rendered once is sent again without being built and written
// anew. Held as a binary value of its own subtype (other binary values are
// byte arrays); the text must be one complete JSON value.
Json verbatim_json(std::string_view text);
// The text of a verbatim value; nothing for any other value.
std::optional<std::string_view> verbatim_text(const Json& value);

// Strict number reads that never convert between kinds silently: an unsigned
// read takes only a non-negative integer, a floating read any number
// (integers widened). Nothing for anything else.
std::optional<std::uint64_t> as_u64(const Json& value);
std::optional<double> as_f64(const Json& value);

}  // namespace kelvanor::telemetry::json
