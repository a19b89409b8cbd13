/*
 * Converts the aggregation and histogram weight enumerations to and from JSON, writing each value
 * as its name. Both directions use the same name tables with the enumerator's number as the index,
 * so the tables must keep the order of the enumerators.
 */
#include "telemetry-lib/aggregation/aggregation_json.hpp"

#include "telemetry-lib/util/unit_variant_json.hpp"

namespace kelvanor::telemetry {
namespace {

// Turns a name index into the enumerator with that number and passes a read error on as it is. The
// cast has no range check and relies on the index coming from the matching name table.
template <typename Enum>
std::expected<Enum, json::JsonFormError> as_enum(
    std::expected<std::size_t, json::JsonFormError> index) {
    if (!index) {
        return std::unexpected(index.error());
    }
    return static_cast<Enum>(*index);
}

}  // namespace

json::Json aggregation_to_json(Aggregation aggregation) {
    return json::Json(aggregation_names[static_cast<std::size_t>(aggregation)]);
}

std::expected<Aggregation, json::JsonFormError> aggregation_from_json(const json::Json& value) {
    return as_enum<Aggregation>(json::read_unit_variant(value, aggregation_names));
}

std::expected<Aggregation, json::JsonFormError> aggregation_from_json_text(std::string_view text) {
    return as_enum<Aggregation>(json::read_unit_variant_text(text, aggregation_names));
}

json::Json histogram_weight_to_json(HistogramWeight weight) {
    return json::Json(histogram_weight_names[static_cast<std::size_t>(weight)]);
}

std::expected<HistogramWeight, json::JsonFormError> histogram_weight_from_json(
    const json::Json& value) {
    return as_enum<HistogramWeight>(json::read_unit_variant(value, histogram_weight_names));
}

std::expected<HistogramWeight, json::JsonFormError> histogram_weight_from_json_text(
    std::string_view text) {
    return as_enum<HistogramWeight>(json::read_unit_variant_text(text, histogram_weight_names));
}

}  // namespace kelvanor::telemetry
