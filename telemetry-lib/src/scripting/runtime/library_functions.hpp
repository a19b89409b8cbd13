#pragma once

#include <cstdint>

#include <lua.hpp>

// Library functions written in C++ for the script runtime. They are installed
// by the runtime library and reached by scripts only through it.
namespace kelvanor::telemetry::scripting::runtime {

// Pushes Luau's text of the value at idx: numbers in Luau's number text,
// __tostring honoured (it must return a string), "type: 0x..." otherwise.
void push_luau_tostring(lua_State* L, int idx);

int luau_tostring(lua_State* L);
int luau_string_format(lua_State* L);
int luau_print(lua_State* L);

// string.pack, string.unpack and string.packsize.
int luau_string_pack(lua_State* L);
int luau_string_unpack(lua_State* L);
int luau_string_packsize(lua_State* L);

// Pattern functions with a step budget: every few thousand matcher steps they
// call upvalue 1 (the engine's poll), which raises once the script is out of
// time or cancelled.
int pattern_find(lua_State* L);
int pattern_match(lua_State* L);
int pattern_gmatch(lua_State* L);
int pattern_gsub(lua_State* L);

// Registers the buffer library as a table on the stack top.
void push_buffer_library(lua_State* L);
bool is_buffer(lua_State* L, int idx);

// Registers the vector library as a table on the stack top.
void push_vector_library(lua_State* L);
bool is_vector(lua_State* L, int idx);

// Registers the integer library as a table on the stack top.
void push_integer_library(lua_State* L);
bool is_integer(lua_State* L, int idx);
// The value of the integer at idx, which must be one (is_integer).
std::int64_t integer_value(lua_State* L, int idx);
void push_integer(lua_State* L, std::int64_t value);

// Integers and vectors are userdata here, so the VM offers an operator to
// their metamethod first even where the right operand is a userdata of
// another type, such as a Series. Luau's own value types have no metamethod
// of their own there, so that operand's metamethod answers. This sets each
// of `operators` on the table at the stack top as a metamethod that calls
// the right operand's metamethod for its event when the right operand is
// such a userdata with one, and its own function otherwise.
void set_operator_metamethods(lua_State* L, const luaL_Reg* operators);
// Whether the value at idx is one of those metamethods: a frame of one that
// handed its operator on stands where Luau has none.
bool is_operator_hand_off(lua_State* L, int idx);

// math.round: half away from zero, as C's round().
int luau_math_round(lua_State* L);

}  // namespace kelvanor::telemetry::scripting::runtime
