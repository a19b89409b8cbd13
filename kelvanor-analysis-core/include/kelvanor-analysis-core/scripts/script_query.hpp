#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/scripting/script_error.hpp"

// A script query: a short Luau script over a JSON value, returning a summary
// as JSON. The script reads its input as `data` (read-only tables), may use
// `numeric.mean`, `numeric.min` and `numeric.max`, and runs in a fresh,
// sandboxed state with a memory limit, a time budget on the execution clock
// and limits on the data crossing between JSON and Luau either way. A script
// that is one expression needs no `return`.
namespace kelvanor::analysis {

struct QueryLimits {
    std::uint64_t max_values = 250'000;  // also the largest array index of a result
    std::uint64_t max_bytes = 1'048'576;
    std::uint64_t max_depth = 32;  // the top-level value has depth 0
    std::uint64_t max_source_bytes = 524'288;
};

struct QueryResources {
    std::uint64_t memory_limit_bytes = 134'217'728;  // 128 MiB
    std::chrono::nanoseconds time_budget = std::chrono::seconds(10);
};

std::expected<application::Json, telemetry::scripting::ScriptError> run_query_script(
    std::string_view source, const application::Json& input, const QueryResources& resources,
    const QueryLimits& limits = {});

}  // namespace kelvanor::analysis
