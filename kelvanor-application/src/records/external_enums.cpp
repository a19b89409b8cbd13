/*
 * Reads and describes enums in their external form, where a variant is a bare string or an object
 * whose single key names it. read_external_variant settles the index and points at the content,
 * which the content checks for unit and struct variants can then examine. external_enum_schema
 * produces the schema for the same two forms.
 */
#include "kelvanor-application/records/external_enums.hpp"

namespace kelvanor::application {

namespace detail {

// Tests the outer shape only: an object, or an array when the content is buffered. Members are not
// looked at here.
ReadResult record_variant_content(const Json& content, const ReadContext& context) {
    if (!content.is_object() && !(context.buffered && content.is_array())) {
        return std::unexpected(invalid_type_text(content, "struct variant"));
    }
    return {};
}

}  // namespace detail

// The returned pointer refers into `value` without a copy, so `value` must outlive the result and
// stay unchanged while it is used. A null pointer marks the bare string form, which differs from a
// pointer to a JSON null as in `{"a": null}`.
std::expected<ExternalVariant, std::string> read_external_variant(
    Json& value, std::span<const std::string_view> names) {
    if (value.is_string()) {
        auto index = find_variant(value.get_ref<const std::string&>(), names);
        if (!index) {
            return std::unexpected(std::move(index.error()));
        }
        return ExternalVariant{*index, nullptr};
    }
    if (!value.is_object()) {
        return std::unexpected(invalid_type_text(value, "string or map"));
    }
    if (value.size() != 1) {
        return std::unexpected("invalid value: map, expected map with a single key");
    }
    auto index = find_variant(value.begin().key(), names);
    if (!index) {
        return std::unexpected(std::move(index.error()));
    }
    return ExternalVariant{*index, &value.begin().value()};
}

// The chain stops at the first step that fails: `{}` fails at the key, and `{"a":1,"b":2}` at the
// closing brace, where a comma stands instead.
bool one_member_object_ahead(TextCursor cursor) {
    return cursor.consume('{') && cursor.key() && cursor.consume(':') && cursor.skip_value() &&
           cursor.consume('}');
}

std::string bare_variant_text(VariantForm form) {
    return form == VariantForm::record ? "invalid type: unit variant, expected struct variant"
                                       : "invalid type: unit variant, expected newtype variant";
}

// Follows the same rule as is_unit_content in enum_declarations.cpp, so a change to one calls for
// the same change to the other.
ReadResult read_unit_content(const Json& content, const ReadContext& context) {
    if (content.is_null() || (context.buffered && content.is_object() && content.empty())) {
        return {};
    }
    return std::unexpected(invalid_type_text(content, "unit"));
}

Json external_enum_schema(std::vector<ExternalSchemaVariant> variants,
                          std::string_view description) {
    Json alternatives = Json::array();
    Json names = Json::array();
    for (const auto& variant : variants) {
        if (!variant.content && variant.description.empty()) {
            names.push_back(std::string(variant.name));
        }
    }
    if (!names.empty()) {
        alternatives.push_back(Json{{"type", "string"}, {"enum", std::move(names)}});
    }
    for (auto& variant : variants) {
        const std::string name(variant.name);
        Json alternative;
        if (!variant.content) {
            if (variant.description.empty()) {
                // This name is already in the shared `enum` list above; adding it again would make
                // two `oneOf` alternatives match it.
                continue;
            }
            alternative = Json{{"type", "string"}, {"const", name}};
        } else {
            alternative = Json::object();
            alternative["type"] = "object";
            alternative["properties"][name] = std::move(*variant.content);
            alternative["required"] = Json::array({name});
            // Together with `required` this admits exactly one key, matching the size test in
            // read_external_variant.
            alternative["additionalProperties"] = false;
        }
        if (!variant.description.empty()) {
            alternative["description"] = std::string(variant.description);
        }
        alternatives.push_back(std::move(alternative));
    }
    Json schema = Json::object();
    schema["oneOf"] = std::move(alternatives);
    if (!description.empty()) {
        schema["description"] = std::string(description);
    }
    return schema;
}

}  // namespace kelvanor::application
