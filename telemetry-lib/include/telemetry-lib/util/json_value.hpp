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

// A 32-bit float as a JSON number holding its exact value widened to 64 bits:
// 0.1f is 0.100000001490116119384765625, written 0.10000000149011612. The form
// of records that are held, compared or passed on as value trees.
// Non-finite floats become null, as JSON has no text for them.
Json f32_number(float value);

// A 32-bit float as the JSON number written as the float's own shortest text
// ("0.1" for 0.1f, not the digits of its widening), which narrows back to the
// same float. The form of records written straight as text: settings, window
// state, operation arguments. Non-finite floats become null.
Json f32_text_number(float value);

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
