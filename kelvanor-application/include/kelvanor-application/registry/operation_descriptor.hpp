#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// How an operation runs.
enum class ExecutionClass : std::uint8_t {
    published_read,     // answered from already published state
    bounded_ui_commit,  // a bounded change committed on the UI side
    background_job,     // runs as a background job
};

std::string_view execution_class_name(ExecutionClass execution);

// One operation as the assistant side sees it.
struct OperationDescriptor {
    std::string name;
    std::string description;
    Json input_schema;
    Json output_schema;
    ExecutionClass execution = ExecutionClass::published_read;
    bool undoable = false;
    bool requires_confirmation = false;
    bool read_only = false;
};

// The eight keys in declaration order.
Json to_json(const OperationDescriptor& descriptor);

// A named subschema that a schema body references as `#/$defs/<name>`.
struct NamedSchema {
    std::string name;
    Json body;
};

// The JSON Schema description of one argument or result type, as the schema
// descriptions of the operation types supply it: the type's schema name, its
// body, and the named subschemas the body references (each written once under
// `$defs`, keyed by name; the first description of a name wins).
struct SchemaDescription {
    std::string name;
    Json body = Json::object();
    std::vector<NamedSchema> definitions;
};

// A free JSON value: schema name "AnyValue", no constraint.
SchemaDescription any_value_schema();
// An object of free JSON values: schema name "Map_of_AnyValue".
SchemaDescription map_of_any_value_schema();

// The root schema of a type in the JSON Schema 2020-12 dialect: `$schema`, a
// `title` (the schema name unless the body sets one), the body, then `$defs`
// when any named subschema is used; every schema object in canonical keyword order.
Json generate_root_schema(const SchemaDescription& type);

// Orders the keywords of a schema object and of every nested schema: `$id`,
// `$schema`, `title`, `description`, `type`, `format`, `properties`, then the
// rest in stored order, then `$defs` and `definitions`.
Json canonical_schema_order(const Json& schema);

// Describes one operation: copies the texts, generates both schemas with a new
// generator each, `read_only` exactly for published reads, the other flags false.
OperationDescriptor register_operation(std::string_view name, std::string_view description,
                                       ExecutionClass execution, const SchemaDescription& arguments,
                                       const SchemaDescription& result);

}  // namespace kelvanor::application
