#pragma once
// The values of one channel gathered at a list of positions, as a column of one numeric kind:
// the kind of the first value present decides, and the other values are converted to it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"

namespace kelvanor::telemetry {

// One position's value: absent (the position has no data for the channel), or a sample of the
// channel's kind whose own value may be missing.
using TypedValue = std::optional<SampleValue>;

// A column of optional values, one per position: integers or floats, as `kind` says; only the
// list of that kind is filled.
struct TypedColumn {
    ChannelType kind = ChannelType::Float;
    std::vector<std::optional<double>> floats;
    std::vector<std::optional<std::int64_t>> ints;

    bool operator==(const TypedColumn&) const = default;
};

// A channel value as a float (integers converted) or as an integer (floats truncated toward
// zero, saturating at the signed 64-bit range, NaN as 0).
std::optional<double> sample_as_float(const SampleValue& value);
std::optional<std::int64_t> sample_as_int(const SampleValue& value);

// The column of `values`: the first value that is not absent decides its kind, and every value
// is converted to it in order (an absent value, or one without its own value, gives no value).
// Nothing when every value is absent, or there are none.
std::optional<TypedColumn> typed_column(std::span<const TypedValue> values);

}  // namespace kelvanor::telemetry
