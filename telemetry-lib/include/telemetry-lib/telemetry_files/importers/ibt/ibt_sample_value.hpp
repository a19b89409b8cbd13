#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

// One sample of one IBT variable, in the variable's own type (the variant
// index is the IBT type code: char, bool, int, bit field, float, double).
using IbtSampleValue = std::variant<std::uint8_t, bool, std::int32_t, std::uint32_t, float, double>;

// Reads the value of a known type code at `at`; the caller has checked that
// the value's bytes lie inside the record.
IbtSampleValue read_ibt_sample_value(std::int32_t type_code, const std::uint8_t* at);

// The value widened to a 64-bit float (a bit field stays unsigned).
double widen_ibt_value(const IbtSampleValue& value);

// The value as an integer channel keeps it: char and bool as unsigned, int and
// bit field as read; a float or double truncated toward zero, saturating at
// the 64-bit limits, not-a-number giving 0.
std::int64_t ibt_value_as_integer(const IbtSampleValue& value);

// Truncates a float toward zero into a 64-bit integer, saturating; NaN gives 0.
std::int64_t saturating_integer(double value);

// The element rule of converted IBT columns: a finite widened value becomes
// `unit.to_canonical(value)`; NaN and infinities are absent.
std::optional<double> ibt_value_to_canonical(const IbtSampleValue& value, ConcreteUnit unit);

// A column of samples converted by the element rule above, one element per sample.
ChannelValues ibt_values_to_canonical(std::span<const IbtSampleValue> values, ConcreteUnit unit);

}  // namespace kelvanor::telemetry
