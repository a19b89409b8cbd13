#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/registry/feature_descriptor.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {

// Which type's root document serves as the argument and as the result document
// of each operation of the registry's features: one row per operation, grouped
// by feature id in alphabetical order and within a feature in the order the
// feature registers its operations.
struct OperationSchemaRoot {
    std::string_view feature;
    std::string_view operation;
    SchemaType arguments;
    SchemaType result;
};

const std::vector<OperationSchemaRoot>& operation_schema_roots();

// The row of one operation, or none for an operation the table does not name.
std::optional<OperationSchemaRoot> find_operation_schema_root(std::string_view feature,
                                                              std::string_view operation);

// Registers an operation of the table with its two documents; an operation the
// table does not name is a programming error of the feature that asks.
OperationDescriptor register_table_operation(std::string_view feature, std::string_view operation,
                                             std::string_view description,
                                             ExecutionClass execution);

// The workspace feature's settings: one per property of the page settings
// document, in its order, with the default page settings as defaults.
std::vector<SettingDescriptor> workspace_setting_descriptors();

}  // namespace kelvanor::application
