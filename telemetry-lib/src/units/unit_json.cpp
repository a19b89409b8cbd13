#include "telemetry-lib/units/unit_json.hpp"

#include <string>

#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::telemetry {

using json::Json;
using json::JsonFormError;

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

Json speed_unit_to_json(SpeedUnit unit) {
    return std::string(speed_unit_name(unit));
}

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
    const auto sub_name = json::string_content(*variant);
    if (!sub_name)
        return std::unexpected(sub_name.error());
    const auto sub_index = json::variant_index(*sub_name, sub_unit_names(kind));
    if (!sub_index)
        return std::unexpected(sub_index.error());
    return *ConcreteUnit::from_indices(*kind_index, *sub_index);
}

namespace {

std::expected<std::size_t, JsonFormError> name_index(const Json& value,
                                                     std::span<const std::string_view> names) {
    if (!value.is_string())
        return std::unexpected(json::invalid_type(value, "a string"));
    return json::variant_index(value.get_ref<const std::string&>(), names);
}

template <typename Enum>
std::expected<Enum, JsonFormError> enum_from_json(const Json& value,
                                                  std::span<const std::string_view> names) {
    const auto index = name_index(value, names);
    if (!index)
        return std::unexpected(index.error());
    return static_cast<Enum>(*index);
}

}  // namespace

std::expected<CanonicalUnit, JsonFormError> canonical_unit_from_json(const Json& value) {
    return enum_from_json<CanonicalUnit>(value, canonical_unit_names());
}

std::expected<TimeUnit, JsonFormError> time_unit_from_json(const Json& value) {
    return enum_from_json<TimeUnit>(value, sub_unit_names(CanonicalUnit::Time));
}

std::expected<SpeedUnit, JsonFormError> speed_unit_from_json(const Json& value) {
    return enum_from_json<SpeedUnit>(value, sub_unit_names(CanonicalUnit::Speed));
}

}  // namespace kelvanor::telemetry
