#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/scripting/session/script_outputs.hpp"

namespace kelvanor::telemetry::scripting::session_detail {

// What a session shares with its `emit`: the buffer, the byte budget, the
// newest input time and the event numbering. Lives as long as the session.
struct EmitCells {
    std::string session_name;
    ScriptKind kind = ScriptKind::Math;
    std::optional<double> latest_input_time;
    ScriptOutputs outputs;
    std::uint64_t budget = kUnlimitedOutputBudget;
    std::uint64_t event_counter = 0;
};

// The session's `emit(output)` over the given cells.
HostFunction make_emit_function(EmitCells& cells);

}  // namespace kelvanor::telemetry::scripting::session_detail
