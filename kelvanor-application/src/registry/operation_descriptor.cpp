#include "kelvanor-application/registry/operation_descriptor.hpp"

#include <array>

namespace kelvanor::application {
namespace {

constexpr const char* schema_dialect = "https://json-schema.org/draft/2020-12/schema";

constexpr std::array<std::string_view, 7> leading_keywords = {
    "$id", "$schema", "title", "description", "type", "format", "properties"};
constexpr std::array<std::string_view, 2> trailing_keywords = {"$defs", "definitions"};
// Keywords whose value maps names to subschemas.
constexpr std::array<std::string_view, 5> schema_maps = {"properties", "$defs", "definitions",
                                                         "dependentSchemas", "patternProperties"};
// Keywords holding one subschema or a list of them.
constexpr std::array<std::string_view, 12> schema_values = {
    "items",    "additionalProperties", "not",   "if",    "then",  "else",
    "contains", "propertyNames",        "allOf", "anyOf", "oneOf", "prefixItems"};

bool is_one_of(std::string_view key, std::span<const std::string_view> names) {
    for (const auto name : names) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

Json order_member(std::string_view key, const Json& value) {
    if (key == "default" || key == "examples" || key.starts_with("x-")) {
        return value;
    }
    if (is_one_of(key, schema_maps) && value.is_object()) {
        Json ordered = Json::object();
        for (const auto& [name, schema] : value.items()) {
            ordered[name] = canonical_schema_order(schema);
        }
        return ordered;
    }
    if (is_one_of(key, schema_values)) {
        if (value.is_array()) {
            Json ordered = Json::array();
            for (const auto& schema : value) {
                ordered.push_back(canonical_schema_order(schema));
            }
            return ordered;
        }
        return canonical_schema_order(value);
    }
    return value;
}

}  // namespace

std::string_view execution_class_name(ExecutionClass execution) {
    switch (execution) {
        case ExecutionClass::published_read:
            return "published_read";
        case ExecutionClass::bounded_ui_commit:
            return "bounded_ui_commit";
        case ExecutionClass::background_job:
            return "background_job";
    }
    return "published_read";
}

Json to_json(const OperationDescriptor& descriptor) {
    Json value = Json::object();
    value["name"] = descriptor.name;
    value["description"] = descriptor.description;
    value["input_schema"] = descriptor.input_schema;
    value["output_schema"] = descriptor.output_schema;
    value["execution"] = std::string(execution_class_name(descriptor.execution));
    value["undoable"] = descriptor.undoable;
    value["requires_confirmation"] = descriptor.requires_confirmation;
    value["read_only"] = descriptor.read_only;
    return value;
}

SchemaDescription any_value_schema() {
    return SchemaDescription{"AnyValue", Json::object(), {}};
}

SchemaDescription map_of_any_value_schema() {
    return SchemaDescription{
        "Map_of_AnyValue", Json{{"type", "object"}, {"additionalProperties", true}}, {}};
}

Json canonical_schema_order(const Json& schema) {
    if (!schema.is_object()) {
        return schema;
    }
    Json ordered = Json::object();
    for (const auto key : leading_keywords) {
        if (const auto found = schema.find(key); found != schema.end()) {
            ordered[std::string(key)] = order_member(key, *found);
        }
    }
    for (const auto& [key, value] : schema.items()) {
        if (!is_one_of(key, leading_keywords) && !is_one_of(key, trailing_keywords)) {
            ordered[key] = order_member(key, value);
        }
    }
    for (const auto key : trailing_keywords) {
        if (const auto found = schema.find(key); found != schema.end()) {
            ordered[std::string(key)] = order_member(key, *found);
        }
    }
    return ordered;
}

Json generate_root_schema(const SchemaDescription& type) {
    Json root = Json::object();
    root["$schema"] = schema_dialect;
    if (!type.body.contains("title")) {
        root["title"] = type.name;
    }
    for (const auto& [key, value] : type.body.items()) {
        root[key] = value;
    }
    if (!type.definitions.empty()) {
        Json definitions = Json::object();
        for (const auto& definition : type.definitions) {
            if (!definitions.contains(definition.name)) {
                definitions[definition.name] = definition.body;
            }
        }
        root["$defs"] = std::move(definitions);
    }
    return canonical_schema_order(root);
}

OperationDescriptor register_operation(std::string_view name, std::string_view description,
                                       ExecutionClass execution, const SchemaDescription& arguments,
                                       const SchemaDescription& result) {
    OperationDescriptor descriptor;
    descriptor.name = std::string(name);
    descriptor.description = std::string(description);
    descriptor.input_schema = generate_root_schema(arguments);
    descriptor.output_schema = generate_root_schema(result);
    descriptor.execution = execution;
    descriptor.read_only = execution == ExecutionClass::published_read;
    return descriptor;
}

}  // namespace kelvanor::application
