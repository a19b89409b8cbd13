#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/scripting/session/script_outputs.hpp"

namespace kelvanor::telemetry::scripting::session_detail {

// The registry slot of no row cell (the VM's "no reference").
inline constexpr int kNoRowCell = -2;

// What a session shares with its `emit`: the buffer, the byte budget, the
// newest input time and the event numbering. Lives as long as the session.
struct EmitCells {
    std::string session_name;
    ScriptKind kind = ScriptKind::Math;
    std::optional<double> latest_input_time;
    ScriptOutputs outputs;
    std::uint64_t budget = kUnlimitedOutputBudget;
    std::uint64_t event_counter = 0;
    // Buffer sizes when the running callback began: a failure drops the rest.
    std::size_t values_mark = 0;
    std::size_t events_mark = 0;
    // While a block of rows runs, its rows write the newest input time and a
    // count of the callbacks begun into a script table (registry slot
    // `row_cell`); `marked_callbacks` is the count the marks belong to.
    int row_cell = kNoRowCell;
    double marked_callbacks = 0;

    void mark_outputs() {
        values_mark = outputs.values.size();
        events_mark = outputs.events.size();
    }
};

// Reads the running block's cell: takes its newest input time and, for a
// callback begun since the last reading, marks the buffer. Returns the
// cell's callback count; nothing when no block runs.
std::optional<double> read_row_cell(lua_State* L, EmitCells& cells);

// The session's `emit(output)` over the given cells.
HostFunction make_emit_function(EmitCells& cells);

}  // namespace kelvanor::telemetry::scripting::session_detail
