/*
 * Builds JSON Schema documents from type descriptions. root_schema_document writes the root type
 * in place, and the types it reaches go through request_subschema, which either inlines them or
 * stores them once under "$defs" and returns a reference. The generator keeps names and finished
 * definitions between requests, so a type asked for twice has one entry. A final pass puts
 * keywords into a fixed order, which depends on Json keeping insertion order.
 */
#include "kelvanor-application/records/schema_generator.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace kelvanor::application {
namespace {

constexpr std::string_view reference_prefix = "#/$defs/";
constexpr std::array<std::string_view, 5> combining_keywords = {"if", "allOf", "anyOf", "oneOf",
                                                                "$ref"};

// Bytes that may stand unescaped in a URI fragment. '~' and '/' are absent because
// encode_reference_name gives them JSON Pointer escapes.
bool keeps_byte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("@!$&'()*+,-.:;=?_").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

Json reference_to(std::string_view name) {
    Json reference = Json::object();
    reference["$ref"] = std::string(reference_prefix) + encode_reference_name(name);
    return reference;
}

// Keywords a schema starts with, in this order, and the ones it ends with.
constexpr std::array<std::string_view, 7> leading_keywords = {
    "$id", "$schema", "title", "description", "type", "format", "properties"};
constexpr std::array<std::string_view, 2> trailing_keywords = {"$defs", "definitions"};
// Keywords whose values are maps of subschemas, each ordered as a schema.
constexpr std::array<std::string_view, 5> schema_map_keywords = {
    "properties", "$defs", "definitions", "dependentSchemas", "patternProperties"};

bool is_one_of(std::string_view key, std::span<const std::string_view> keys) {
    return std::ranges::find(keys, key) != keys.end();
}

// Data rather than schemas: copied as they are.
bool holds_data(std::string_view key) {
    return key == "default" || key == "examples" || key == "enum" || key == "const" ||
           key.starts_with("x-");
}

Json keyword_in_canonical_order(std::string_view key, const Json& value) {
    // A default such as {"type": 1, "title": 2} is a user's value, not a schema, so its keys must
    // not be reordered.
    if (holds_data(key)) {
        return value;
    }
    // The keys of these maps are names, not keywords. A property called "type" keeps its place
    // among its siblings; just the schema under it is reordered.
    if (is_one_of(key, schema_map_keywords) && value.is_object()) {
        Json map = Json::object();
        for (const auto& [name, member] : value.items()) {
            map[name] = in_canonical_order(member);
        }
        return map;
    }
    if (value.is_array()) {
        Json list = Json::array();
        for (const Json& element : value) {
            list.push_back(in_canonical_order(element));
        }
        return list;
    }
    return in_canonical_order(value);
}

}  // namespace

// Copies in three passes: leading keywords, the rest in their existing order, then trailing ones.
// For example "$defs", "required", "type", "title" becomes "title", "type", "required", "$defs".
// Non-objects, such as true or the strings of a "required" list, come back unchanged.
Json in_canonical_order(const Json& schema) {
    if (!schema.is_object()) {
        return schema;
    }
    Json ordered = Json::object();
    for (const std::string_view key : leading_keywords) {
        if (const auto found = schema.find(std::string(key)); found != schema.end()) {
            ordered[std::string(key)] = keyword_in_canonical_order(key, *found);
        }
    }
    for (const auto& [key, value] : schema.items()) {
        if (!is_one_of(key, leading_keywords) && !is_one_of(key, trailing_keywords)) {
            ordered[key] = keyword_in_canonical_order(key, value);
        }
    }
    for (const std::string_view key : trailing_keywords) {
        if (const auto found = schema.find(std::string(key)); found != schema.end()) {
            ordered[std::string(key)] = keyword_in_canonical_order(key, *found);
        }
    }
    return ordered;
}

Json null_schema() {
    Json schema = Json::object();
    schema["type"] = "null";
    return schema;
}

std::string encode_reference_name(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char ch : name) {
        // Going through unsigned char keeps bytes above 127 from giving a negative index into hex.
        // Each byte is escaped by itself: "a/b c" becomes "a~1b%20c", and '%' becomes "%25".
        const auto c = static_cast<unsigned char>(ch);
        if (c == '~') {
            encoded += "~0";
        } else if (c == '/') {
            encoded += "~1";
        } else if (keeps_byte(c)) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 0x0f]);
        }
    }
    return encoded;
}

// Extends a schema to accept null. True already does, and false accepts nothing, so it becomes the
// null schema.
Json make_nullable(Json schema) {
    if (schema.is_boolean()) {
        return schema.get<bool>() ? schema : null_schema();
    }
    // Sibling keywords must all hold, so adding "null" to a type beside "$ref" or "allOf" would
    // not let null through. Such a schema is wrapped in "anyOf" with the null schema instead.
    for (const auto keyword : combining_keywords) {
        if (schema.contains(keyword)) {
            Json either = Json::object();
            either["anyOf"] = Json::array({std::move(schema), null_schema()});
            return either;
        }
    }
    auto type = schema.find("type");
    if (type == schema.end()) {
        return schema;
    }
    // "string" becomes ["string", "null"]. A type that is already "null", or a list that already
    // contains it, is left alone, so applying this twice adds nothing.
    if (type->is_string() && type->get_ref<const std::string&>() != "null") {
        *type = Json::array({*type, "null"});
    } else if (type->is_array()) {
        bool has_null = false;
        for (const auto& name : *type) {
            has_null = has_null || name == "null";
        }
        if (!has_null) {
            type->push_back("null");
        }
    }
    return schema;
}

Json SchemaGenerator::build_pending(const SchemaType& type) {
    // Only the call that inserted the identity removes it; a nested build of the same type must
    // not clear the outer mark.
    const bool added = pending_.insert(type.identity).second;
    Json schema = type.build(*this);
    if (added) {
        pending_.erase(type.identity);
    }
    return schema;
}

std::string SchemaGenerator::definition_name(const SchemaType& type) {
    if (auto known = names_.find(type.identity); known != names_.end()) {
        return known->second;
    }
    std::string name = type.schema_name;
    // The first identity keeps the plain name and later ones get 2, 3 and so on, so names depend
    // on the order of requests. An identity keeps its name once assigned.
    for (int suffix = 2; used_names_.contains(name); ++suffix) {
        name = type.schema_name + std::to_string(suffix);
    }
    used_names_.insert(name);
    names_.emplace(type.identity, name);
    return name;
}

Json SchemaGenerator::request_subschema(const SchemaType& type) {
    // This test must come before the root test: the root itself is requested as inline, and would
    // otherwise produce nothing but a reference to itself.
    if (type.inline_schema) {
        return build_pending(type);
    }
    if (!roots_.empty() && roots_.back() == type.identity) {
        Json self = Json::object();
        self["$ref"] = "#";
        return self;
    }
    const std::string name = definition_name(type);
    if (!definitions_.contains(name)) {
        definitions_[name] = false;  // placeholder: a type reaching itself finds it and refers
        Json schema = build_pending(type);
        definitions_[name] = std::move(schema);
    }
    return reference_to(name);
}

Json SchemaGenerator::take_definitions() {
    Json taken = std::move(definitions_);
    definitions_ = Json::object();
    return taken;
}

Json root_schema_document(const SchemaType& type) {
    SchemaGenerator generator;
    generator.push_root(type.identity);
    SchemaType root = type;
    // Changes a copy. A nested request for the same type still has its own flag and, if not
    // inline, yields "#".
    root.inline_schema = true;  // the root's own schema is written in place
    Json schema = generator.request_subschema(root);
    if (schema.is_boolean()) {
        schema = Json::object();  // only `true` arises: a free value
    }
    if (!schema.contains("title")) {
        schema["title"] = type.schema_name;
    }
    schema["$schema"] = std::string(schema_dialect_uri);
    Json definitions = generator.take_definitions();
    if (!definitions.empty()) {
        schema["$defs"] = std::move(definitions);
    }
    // Runs last because title, "$schema" and "$defs" were added after the body.
    return in_canonical_order(schema);
}

}  // namespace kelvanor::application
