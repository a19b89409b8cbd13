/*
 * Reads a JSON value that names one of a list of variants without content, and answers the
 * position of that name in the list. The text form parses first and then takes the same path, so
 * both report failures as JsonFormError.
 */
#include "telemetry-lib/util/unit_variant_json.hpp"

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::telemetry::json {

std::expected<std::size_t, JsonFormError> read_unit_variant(
    const Json& value, std::span<const std::string_view> names) {
    auto variant = read_tagged_variant(value);
    if (!variant) {
        return std::unexpected(variant.error());
    }
    auto index = variant_index(variant->tag, names);
    if (!index) {
        return std::unexpected(index.error());
    }
    // Checked after the name, so an unknown tag is reported before any unexpected content.
    if (auto empty = expect_no_content(*variant); !empty) {
        return std::unexpected(empty.error());
    }
    return *index;
}

std::expected<std::size_t, JsonFormError> read_unit_variant_text(
    std::string_view text, std::span<const std::string_view> names) {
    auto value = read_json(text);
    if (!value) {
        return std::unexpected(JsonFormError{value.error().text()});
    }
    return read_unit_variant(*value, names);
}

}  // namespace kelvanor::telemetry::json
