#pragma once

#include <expected>
#include <string_view>

#include "telemetry-lib/aggregation/aggregation.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

// JSON forms of the aggregation settings: each value is written as its name,
// such as "median" or "time_occupancy". A reader takes that string or an object
// whose only member is the name holding null ({"median":null}); other JSON
// types are refused as an invalid type expecting "string or map", an unknown
// name with the list of names, and an object member other than null as well.
namespace kelvanor::telemetry {

// The names under which a writer labels these enumerations.
inline constexpr std::string_view aggregation_enum_name = "Aggregation";
inline constexpr std::string_view histogram_weight_enum_name = "HistogramWeight";

json::Json aggregation_to_json(Aggregation aggregation);
std::expected<Aggregation, json::JsonFormError> aggregation_from_json(const json::Json& value);
std::expected<Aggregation, json::JsonFormError> aggregation_from_json_text(std::string_view text);

json::Json histogram_weight_to_json(HistogramWeight weight);
std::expected<HistogramWeight, json::JsonFormError> histogram_weight_from_json(
    const json::Json& value);
std::expected<HistogramWeight, json::JsonFormError> histogram_weight_from_json_text(
    std::string_view text);

}  // namespace kelvanor::telemetry
