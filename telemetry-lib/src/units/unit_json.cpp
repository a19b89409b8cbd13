/*
 * Writes units to JSON and reads them back, using the shared name tables in both directions. A
 * name's position in its table is the enum value, so reading means finding the tag's index and
 * casting it. Failures are returned as JsonFormError, passed on from the step that found them.
 */
#include "telemetry-lib/units/unit_json.hpp"

#include <string>

#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::telemetry {

using json::Json;
using json::JsonFormError;

// Knots are written as {"Speed":"Knots"}, while a unit without a sub-unit is just its name, such
// as "None".
Json unit_to_json(ConcreteUnit unit) {
    const std::string kind(canonical_unit_name(unit.kind()));
    if (!unit.has_sub_unit())
        return kind;
    Json object = Json::object();
    object[kind] = std::string(sub_unit_name(unit));
    return object;
}

Json canonical_unit_to_json(CanonicalUnit kind) {
    return std::string(canonical_unit_name(kind));
}

Json time_unit_to_json(TimeUnit unit) {
    return std::string(time_unit_name(unit));
}

namespace {

// A variant without data: its bare name, or an object whose only member is
// that name with null.
std::expected<std::size_t, JsonFormError> data_free_index(const Json& value,
                                                          std::span<const std::string_view> names) {
    // The checks run in order of form, name and content, so an unknown name is reported before any
    // unwanted content.
    const auto variant = json::read_tagged_variant(value);
    if (!variant)
        return std::unexpected(variant.error());
    const auto index = json::variant_index(variant->tag, names);
    if (!index)
        return std::unexpected(index.error());
    if (auto empty = json::expect_no_content(*variant); !empty)
        return std::unexpected(empty.error());
    return *index;
}

template <typename Enum>
std::expected<Enum, JsonFormError> enum_from_json(const Json& value,
                                                  std::span<const std::string_view> names) {
    const auto index = data_free_index(value, names);
    if (!index)
        return std::unexpected(index.error());
    // The cast is right only if names lists the enumerators in their numeric order.
    return static_cast<Enum>(*index);
}

}  // namespace

std::expected<ConcreteUnit, JsonFormError> unit_from_json(const Json& value) {
    const auto variant = json::read_tagged_variant(value);
    if (!variant)
        return std::unexpected(variant.error());
    const auto kind_index = json::variant_index(variant->tag, canonical_unit_names());
    if (!kind_index)
        return std::unexpected(kind_index.error());
    const auto kind = static_cast<CanonicalUnit>(*kind_index);
    if (sub_unit_count(kind) == 0) {
        if (auto empty = json::expect_no_content(*variant); !empty) {
            return std::unexpected(empty.error());
        }
        return ConcreteUnit::canonical_of(kind);
    }
    // A kind with sub-units needs its sub-unit, read like any variant without data.
    if (variant->content == nullptr) {
        // The content is known to be absent, so string_content is called just for the error it
        // gives.
        return std::unexpected(json::string_content(*variant).error());
    }
    const auto sub_index = data_free_index(*variant->content, sub_unit_names(kind));
    if (!sub_index)
        return std::unexpected(sub_index.error());
    // Both indices were found in the name tables, so the optional is filled as long as those
    // tables and the sub-unit counts have equal lengths.
    return *ConcreteUnit::from_indices(*kind_index, *sub_index);
}

std::expected<CanonicalUnit, JsonFormError> canonical_unit_from_json(const Json& value) {
    return enum_from_json<CanonicalUnit>(value, canonical_unit_names());
}

std::expected<TimeUnit, JsonFormError> time_unit_from_json(const Json& value) {
    // These are the same names that time_unit_to_json writes.
    return enum_from_json<TimeUnit>(value, sub_unit_names(CanonicalUnit::Time));
}

}  // namespace kelvanor::telemetry
