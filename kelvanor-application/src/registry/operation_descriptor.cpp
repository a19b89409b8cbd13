/*
 * Renders an operation descriptor as a JSON object, writing its execution class as text through a
 * switch over the enumerators.
 */
#include "kelvanor-application/registry/operation_descriptor.hpp"

namespace kelvanor::application {
std::string_view execution_class_name(ExecutionClass execution) {
    switch (execution) {
        case ExecutionClass::published_read:
            return "published_read";
        case ExecutionClass::bounded_ui_commit:
            return "bounded_ui_commit";
        case ExecutionClass::background_job:
            return "background_job";
    }
    // Reached only by a value outside the three cases, such as one cast from a number. The switch
    // has no default, so a compiler can warn when a new class lacks a case.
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

}  // namespace kelvanor::application
