#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/scripting/session/script_outputs.hpp"

namespace kelvanor::telemetry::scripting::session_detail {

// The slots of the session's cell, a script table that the session's own
// script code and the host share: the newest input time, the count of
// callbacks begun, how many emissions the script-side fast path may still
// take, and how many numbers it has put in the emission buffer (three per
// emission: the callback count, the timestamp, the value or NaN). A row's
// first callback adds one to the count and a second callback of the same
// row a half, so the count's whole part numbers the rows.
enum RowCellSlot : int {
    kCellLatestTime = 1,
    kCellCallbacks = 2,
    kCellFastAllowance = 3,
    kCellBuffered = 4,
};

// Emissions the fast path holds at most between two readings by the host:
// more than the rows of a block, so that a script emitting a value per row
// never leaves its compiled code for the host within a block.
inline constexpr std::size_t kFastEmissions = 4096;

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
    // Registry slot of the cell.
    int row_cell = -2;
    // The fast path's emissions, written by its script code; never more than
    // the allowance that the host sets, which this holds.
    std::array<double, 3 * kFastEmissions> fast_buffer{};
    // While a block of rows runs, its rows write the newest input time and
    // count the callbacks they begin in the cell; `marked_callbacks` is the
    // count that the marks belong to.
    bool block_running = false;
    double marked_callbacks = 0;
    // The owner takes the outputs after every push, so the output limit
    // counts what one row leaves: while `push_samples` runs, what its earlier
    // rows emitted is not counted; what the owner left before it is.
    std::size_t rows_start = 0;  // buffer size when the rows began
    std::size_t earlier_rows = 0;

    void mark_outputs() {
        values_mark = outputs.values.size();
        events_mark = outputs.events.size();
    }
    void begin_row() { earlier_rows = outputs.size() - rows_start; }
    // What the output limit counts.
    std::size_t unconsumed() const { return outputs.size() - earlier_rows; }
};

// Reads the running block's cell: takes its newest input time and, for a
// callback begun since the last reading, marks the buffer. Returns the
// cell's callback count; nothing when no block runs.
std::optional<double> read_row_cell(lua_State* L, EmitCells& cells);

// Moves what the script-side fast path buffered into the outputs, in order,
// charging each emission and marking where a new callback's begin.
void take_fast_emissions(lua_State* L, EmitCells& cells);

// Sets how many math values the fast path may take before it asks the host:
// what the budget and the output limit leave, while a block runs; none
// otherwise.
void set_fast_allowance(lua_State* L, EmitCells& cells);

// The host side of the session's `emit(output)`: takes the fast path's
// emissions, then checks and stores this one; returns nothing, or the
// refusal's text for the script side to raise at its caller's line.
HostFunction make_emit_function(EmitCells& cells);

// The script side of `emit`: a chunk taking (host emit, cell, fast buffer) and
// returning the `emit` that scripts receive. An emission that
// the host would take without a question (a plain table, a finite timestamp
// no later than the newest input, a number or no value, within the
// allowance) goes into the buffer; every other one goes to the host, whose
// refusal it raises as the host function would have.
extern const char* const kEmitFastPath;

}  // namespace kelvanor::telemetry::scripting::session_detail
