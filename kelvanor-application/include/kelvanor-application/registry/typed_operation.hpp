#pragma once

#include <string_view>

#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/registry/operation_descriptor.hpp"

namespace kelvanor::application {

// Describes one operation from the types of its argument and its result: the
// root document of the argument type and then of the result type, each with a
// fresh generator; `read_only` exactly for published reads, the other flags
// false. A feature may change the flags and the description afterwards, never
// the documents.
OperationDescriptor register_operation(std::string_view name, std::string_view description,
                                       ExecutionClass execution, const SchemaType& arguments,
                                       const SchemaType& result);

template <typename Arguments, typename Result = kinds::AnyValue>
OperationDescriptor register_typed_operation(std::string_view name, std::string_view description,
                                             ExecutionClass execution) {
    return register_operation(name, description, execution, Arguments::schema_type(),
                              Result::schema_type());
}

}  // namespace kelvanor::application
