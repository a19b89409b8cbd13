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
void push_integer(lua_State* L, std::int64_t value);

// math.round: half away from zero, as C's round().
int luau_math_round(lua_State* L);

}  // namespace kelvanor::telemetry::scripting::runtime
