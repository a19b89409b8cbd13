#pragma once

// The telemetry feature's 24 operations in their published order.

#include <array>
#include <string_view>

#include "kelvanor-application/registry/operation_descriptor.hpp"

namespace kelvanor::application {

inline constexpr std::size_t telemetry_operation_count = 24;

struct TelemetryOperationRow {
    std::string_view name;
    ExecutionClass execution;
    bool math_note;  // the operation selects channels, so math channels apply
    std::string_view description;
};

const std::array<TelemetryOperationRow, telemetry_operation_count>& telemetry_operation_rows();

// Appended to the description of every operation that selects channels.
extern const std::string_view math_channel_note;

}  // namespace kelvanor::application
