#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry::json {

// A parsed JSON value that does not have the form a type expects.
struct JsonFormError {
    std::string message;

    friend bool operator==(const JsonFormError&, const JsonFormError&) = default;
};

// "invalid type: integer `5`, expected string or map"
JsonFormError invalid_type(const Json& value, std::string_view expected);
// "invalid value: integer `300`, expected u8": the right kind outside the type.
JsonFormError invalid_value(const Json& value, std::string_view expected);
// "unknown variant `speed`, expected one of `Speed`, `Heading`"
JsonFormError unknown_variant(std::string_view name, std::span<const std::string_view> expected);
// "missing field `system`"
JsonFormError missing_field(std::string_view name);
// "unknown field `x`, expected one of `system`, `name`"
JsonFormError unknown_field(std::string_view name, std::span<const std::string_view> expected);
// "duplicate field `system`"
JsonFormError duplicate_field(std::string_view name);

// An enumeration value in its JSON form: a variant without data is its name as
// a string; a variant with data is an object with one member, the variant name,
// holding the data. `content` is null for the bare string form.
struct TaggedVariant {
    std::string_view tag;
    const Json* content = nullptr;
};

// Splits a value into its variant name and data. Objects with no member or
// several members, and every other JSON type, are refused.
std::expected<TaggedVariant, JsonFormError> read_tagged_variant(const Json& value);

// Checks that a variant without data has none: the bare string, or an object
// whose only member is null.
std::expected<void, JsonFormError> expect_no_content(const TaggedVariant& variant);

// The string content of a variant with data; the bare string form is refused.
std::expected<std::string_view, JsonFormError> string_content(const TaggedVariant& variant);

// The position of name in names, or an unknown-variant error listing names.
std::expected<std::size_t, JsonFormError> variant_index(std::string_view name,
                                                        std::span<const std::string_view> names);

}  // namespace kelvanor::telemetry::json
