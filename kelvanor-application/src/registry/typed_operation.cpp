/*
 * Builds an operation's descriptor from its name, text, execution class and the schema documents
 * of its argument and result types. The read-only flag follows from the execution class, and
 * fields not set here keep what OperationDescriptor starts them with.
 */
#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {

OperationDescriptor register_operation(std::string_view name, std::string_view description,
                                       ExecutionClass execution, const SchemaType& arguments,
                                       const SchemaType& result) {
    OperationDescriptor descriptor;
    descriptor.name = std::string(name);
    descriptor.description = std::string(description);
    descriptor.input_schema = root_schema_document(arguments);
    descriptor.output_schema = root_schema_document(result);
    descriptor.execution = execution;
    descriptor.read_only = execution == ExecutionClass::published_read;
    return descriptor;
}

}  // namespace kelvanor::application
