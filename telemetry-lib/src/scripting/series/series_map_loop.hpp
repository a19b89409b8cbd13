#pragma once

#include <lua.hpp>

// The per-sample loop of Series.map, written for the VM so that its compiler
// takes the loop and the script's callback together.
namespace kelvanor::telemetry::scripting::series {

// Pushes map_cells(callback, count, values, times, out, to_cell, in_place),
// made on first use in each state. values and times are host arrays of count
// doubles at light userdata, NaN marking a gap (a present cell is always
// finite), or with in_place the series' own cells, read where they are (see
// cells_read_in_place); out receives count doubles, NaN for a gap, or with
// in_place count cells, all absent before the call, where only a finite
// result becomes present. A
// callback result that is neither a number nor nil goes to to_cell, which
// returns it as a number or raises.
//
// The compiler ties the loop's machine code to the callback it first ran
// with, and a script that writes `s:map(function(v) ... end)` passes a new
// closure on every call, which would then leave that code on every row; so
// the loop's machine code is dropped whenever the callback (at index
// `callback`, counted from the bottom) is not the one of the last call.
void push_map_loop(lua_State* L, int callback);

// Whether a cell is laid out as the loop reads it in place: sixteen bytes,
// the value's eight first and then a byte that is nonzero when present.
bool cells_read_in_place();

}  // namespace kelvanor::telemetry::scripting::series
