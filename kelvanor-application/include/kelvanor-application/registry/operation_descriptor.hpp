#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace kelvanor::application
