/*
 * Words the errors for JSON that was read but does not have the expected form, and takes apart
 * values that name one of several variants. read_tagged_variant turns a string or a one-member
 * object into a name and a pointer to its content. variant_index looks a name up in a list, and
 * expect_no_content or string_content checks the content. Failures come back as JsonFormError
 * values, built by the same small functions that callers can use for their own fields.
 */
#include "telemetry-lib/util/json_form.hpp"

#include <cmath>
#include <string>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::telemetry::json {
namespace {

// A float as messages name it: in its JSON form (2.0, 0.00001, 1.25e-7), and
// by name where JSON has no number for it.
std::string float_text(double value) {
    // Tested first because append_json_number writes every non-finite value as `null`, which would
    // hide which one it was.
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
    std::string text;
    append_json_number(text, value);
    return text;
}

// How a JSON value is named where it is not what was expected.
std::string describe(const Json& value) {
    // Scalars show their content, while sequences and maps are named by kind alone, so a large
    // container does not end up in the message.
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer:
            return "integer `" + write_json(value) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + write_json(value);
        case Json::value_t::binary:
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
    }
    return "null";
}

// Second half of a message: the names a and b give "expected one of `a`, `b`", and a single name
// drops "one of".
std::string one_of(std::span<const std::string_view> names) {
    if (names.empty())
        return "there are no variants";
    std::string text = names.size() == 1 ? "expected " : "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0)
            text += ", ";
        text += "`";
        text += names[i];
        text += "`";
    }
    return text;
}

}  // namespace

JsonFormError invalid_type(const Json& value, std::string_view expected) {
    return {"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}

JsonFormError invalid_value(const Json& value, std::string_view expected) {
    return {"invalid value: " + describe(value) + ", expected " + std::string(expected)};
}

JsonFormError unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
    return {"unknown variant `" + std::string(name) + "`, " + one_of(expected)};
}

JsonFormError missing_field(std::string_view name) {
    return {"missing field `" + std::string(name) + "`"};
}

JsonFormError unknown_field(std::string_view name, std::span<const std::string_view> expected) {
    return {"unknown field `" + std::string(name) + "`, " + one_of(expected)};
}

JsonFormError duplicate_field(std::string_view name) {
    return {"duplicate field `" + std::string(name) + "`"};
}

// `"a"` gives a null content pointer, `{"a": 1}` a pointer to the 1. That pointer leads into
// `value`, which must outlive the result.
std::expected<TaggedVariant, JsonFormError> read_tagged_variant(const Json& value) {
    if (value.is_string())
        return TaggedVariant{value.get_ref<const std::string&>(), nullptr};
    if (!value.is_object())
        return std::unexpected(invalid_type(value, "string or map"));
    if (value.size() != 1) {
        return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                             ", expected map with a single key"});
    }
    const auto member = value.begin();
    return TaggedVariant{member.key(), &member.value()};
}

// `"a"` and `{"a": null}` both count as a variant without content.
std::expected<void, JsonFormError> expect_no_content(const TaggedVariant& variant) {
    if (variant.content == nullptr || variant.content->is_null())
        return {};
    return std::unexpected(invalid_type(*variant.content, "unit variant"));
}

std::expected<std::string_view, JsonFormError> string_content(const TaggedVariant& variant) {
    // A bare name has no content for describe to name, so it needs a text of its own, before the
    // pointer is followed below.
    if (variant.content == nullptr) {
        return std::unexpected(
            JsonFormError{"invalid type: unit variant, expected newtype variant"});
    }
    if (!variant.content->is_string()) {
        return std::unexpected(invalid_type(*variant.content, "a string"));
    }
    // The view refers to the string inside the JSON value and lasts no longer than it.
    return std::string_view(variant.content->get_ref<const std::string&>());
}

std::expected<std::size_t, JsonFormError> variant_index(std::string_view name,
                                                        std::span<const std::string_view> names) {
    // Names must match exactly; the first match gives the index.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return std::unexpected(unknown_variant(name, names));
}

}  // namespace kelvanor::telemetry::json
