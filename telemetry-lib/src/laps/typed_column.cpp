/*
 * Turns a list of optional typed values into one column of either integers or floats, chosen by
 * the first value present, with an empty entry wherever a value is missing or holds no number.
 */
#include "telemetry-lib/laps/typed_column.hpp"

#include "telemetry-lib/util/saturating_integer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry {

// The float field wins when both are set; sample_as_int prefers the integer field instead.
std::optional<double> sample_as_float(const SampleValue& value) {
    if (value.float_value)
        return value.float_value;
    if (value.int_value)
        return static_cast<double>(*value.int_value);
    return std::nullopt;
}

std::optional<std::int64_t> sample_as_int(const SampleValue& value) {
    if (value.int_value)
        return value.int_value;
    if (value.float_value)
        return saturating_integer(*value.float_value);
    return std::nullopt;
}

// Exactly one of the two lists is filled, with one entry per input. Int 3 then Float 2.5 gives an
// integer column, so the 2.5 passes through saturating_integer.
std::optional<TypedColumn> typed_column(std::span<const TypedValue> values) {
    const auto first = std::find_if(values.begin(), values.end(),
                                    [](const TypedValue& value) { return value.has_value(); });
    if (first == values.end())
        return std::nullopt;
    // Only integers make an integer column; every other kind is read as floats.
    const ChannelType kind =
        (*first)->kind == ChannelType::Int ? ChannelType::Int : ChannelType::Float;
    TypedColumn column{.kind = kind, .floats = {}, .ints = {}};
    if (column.kind == ChannelType::Int) {
        column.ints.reserve(values.size());
        for (const TypedValue& value : values)
            column.ints.push_back(value ? sample_as_int(*value) : std::nullopt);
    } else {
        column.floats.reserve(values.size());
        for (const TypedValue& value : values)
            column.floats.push_back(value ? sample_as_float(*value) : std::nullopt);
    }
    return column;
}

}  // namespace kelvanor::telemetry
