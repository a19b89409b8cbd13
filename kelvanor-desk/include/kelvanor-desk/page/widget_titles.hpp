#pragma once
// What the add dialogs give a new widget when the user names none, and the check of a
// histogram's bucket count as typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"

namespace kelvanor::desk {

inline constexpr std::uint64_t max_histogram_buckets = 512;

// The count for a text of an optional plus sign and decimal digits (untrimmed) worth 1 to 512.
std::optional<std::uint64_t> valid_bucket_count(std::string_view text);

// "Speed" for the built-in Current, else "Speed (Max)" (the aggregation's label).
std::string default_value_title(std::string_view channel,
                                const telemetry::scripting::AggregationChoice& aggregation);
// "Brake vs Speed": the vertical channel, then the horizontal one.
std::string default_scatter_title(std::string_view horizontal, std::string_view vertical);
std::string default_histogram_title(std::string_view channel);

}  // namespace kelvanor::desk
