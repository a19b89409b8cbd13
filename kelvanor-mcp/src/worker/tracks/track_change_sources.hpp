#pragma once

// The recorded sources of a track change, resolved in the worker's input
// context: each boundary held exactly, once, by a completed recorded source
// whose laps are the ones the desktop program published.

#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-mcp/worker/execution_time.hpp"
#include "kelvanor-mcp/worker/telemetry/worker_telemetry_state.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "track_change_request.hpp"

namespace kelvanor::mcp::worker::track_change {

inline constexpr std::size_t max_sources = 4;
inline constexpr std::size_t max_laps = 128;

struct PreparedSource {
    Uuid id{};
    telemetry::StorageHandle storage;
    telemetry::FileHandle file;
    bool enabled = true;
};

std::expected<std::vector<PreparedSource>, application::ApplicationError> resolve_track_sources(
    WorkerTelemetryState& state, const std::vector<Input>& inputs, ExecutionTime deadline);

}  // namespace kelvanor::mcp::worker::track_change
