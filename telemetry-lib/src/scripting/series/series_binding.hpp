#pragma once

#include <cstdint>
#include <string_view>

#include <lua.hpp>

#include "telemetry-lib/scripting/series/series.hpp"

// The script face of Series: a userdata owning one Series, its metatable and
// the readers that the operators and methods share.
namespace kelvanor::telemetry::scripting::series {

// Builds the metatable with its operators and methods (once per state).
void register_series_type(lua_State* L);

// Pushes a new userdata that owns `value`, charging its values array (or
// `new_bytes`, the cells it newly brought) against the state's memory limit.
void push_series(lua_State* L, Series value);
void push_series(lua_State* L, Series value, std::size_t new_bytes);

// The limit that Series cells and the VM's own memory share in this state.
void set_series_memory_limit(lua_State* L, std::uint64_t limit);

// The registry reference of the runtime library's record maker, whose host
// array reader the map loop shares; set after the memory limit.
void set_series_record_maker(lua_State* L, int ref);
int series_record_maker(lua_State* L);

// The Series at `index`, or null when the value is not one.
const Series* to_series(lua_State* L, int index);

// The Series a method is called on; raises when `self` is not one.
const Series& check_self(lua_State* L, std::string_view member);

// A Series or a number, as the two-operand operations take it.
struct SeriesOperand {
    const Series* series = nullptr;
    double number = 0.0;
};
// Raises "expected a Series or a number, got {}" or the userdata type error.
SeriesOperand check_operand(lua_State* L, int index, std::string_view member);

// A number argument (a numeric string counts); raises a bad-argument error.
double check_number_argument(lua_State* L, int index, int position, std::string_view member);

// Raises a Luau error with `message` after the calling script's position.
[[noreturn]] void raise(lua_State* L, std::string_view message);

// Registers the named methods in the table on the stack top.
void register_series_methods(lua_State* L);

// series(values, time)
int series_constructor(lua_State* L);

}  // namespace kelvanor::telemetry::scripting::series
