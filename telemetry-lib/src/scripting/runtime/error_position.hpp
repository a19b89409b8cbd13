#pragma once

#include <string>
#include <string_view>

#include <lua.hpp>

// Errors raised inside the runtime library's own code (a stack overflow in
// the length or concatenation helper, a metamethod that is not a function)
// carry the library's chunk name and the names of its locals; lowered script
// code can name the compiler's temporaries. The script's author gets the
// position of the innermost script frame and no internal names instead.
namespace kelvanor::telemetry::scripting::runtime {

// The message with a library position replaced by `script_position` and
// internal variable names dropped: "runtime:12: attempt to call local 'f' (a
// number value)" becomes "<script_position>attempt to call a number value".
// Script names the compiler renamed are given back their own spelling.
std::string located_message(std::string_view message, std::string_view script_position);

// Message handler for lua_pcall: rewrites a string error value with
// located_message and the position of the innermost script frame on the
// stack. Other values pass unchanged.
int locate_library_error(lua_State* L);

// Pushes the position ("chunk:line: ") of the innermost caller of the
// running C function outside the runtime library, or "" when another C
// function (pcall) made that call: where a library refusal is raised.
void push_library_caller_position(lua_State* L);

}  // namespace kelvanor::telemetry::scripting::runtime
