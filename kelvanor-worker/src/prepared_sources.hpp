#pragma once

// The recorded sources a preparation names by their prepared boundaries,
// resolved in the worker's input context: each boundary held exactly, once,
// by a completed recorded source, with the laps the desktop program listed
// for it. A track change and an import refuse with texts of their own.

#include <expected>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::worker {

inline constexpr std::size_t max_prepared_laps = 128;

// One source as named: its boundary and the identities of its laps.
struct SourceReference {
    Json boundary{};
    std::vector<Uuid> laps{};
    bool enabled = true;
};

struct SourceRules {
    std::size_t max_sources = 4;
    std::string_view limit_text;
    std::string_view boundary_text;
    std::string_view duplicate_text;
    std::string_view completed_text;
};

struct PreparedSource {
    Uuid id{};
    telemetry::StorageHandle storage;
    telemetry::FileHandle file;
    std::vector<telemetry::LapPtr> laps;  // the listed laps, in the list's order
    bool enabled = true;
};

std::expected<std::vector<PreparedSource>, application::ApplicationError> resolve_prepared_sources(
    WorkerTelemetryState& state, const std::vector<SourceReference>& references,
    const SourceRules& rules, ExecutionTime deadline);

}  // namespace kelvanor::worker
