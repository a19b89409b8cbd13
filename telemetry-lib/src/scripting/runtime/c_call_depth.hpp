#pragma once

#include <lua.hpp>

// Library functions written in C that call back into scripts (gsub
// replacement functions, coroutine resumes, sort comparators, __tostring and
// other metamethods) nest a native stack frame per call. A script that
// recurses through them would run the thread's native stack out and crash
// the process; these calls are counted instead, and past kMaxCCallDepth
// nested ones the next raises "C stack overflow", an ordinary script error.
namespace kelvanor::telemetry::scripting::runtime {

inline constexpr int kMaxCCallDepth = 200;

// Creates the state's nesting count; before any counted call.
void install_c_call_depth(lua_State* L);

// lua_call of the function below `nargs` arguments, counted. An error raised
// by the callee passes through unchanged once the count is restored.
void counted_call(lua_State* L, int nargs, int nresults);

// Replaces the key on the stack top by t[key] for the table at `table_index`,
// counted when an __index metamethod could run.
void counted_gettable(lua_State* L, int table_index);

// counted(f, ...) -> f(...): the same for library functions that the runtime
// library calls from script code (table.sort, coroutine.resume).
int counted_call_function(lua_State* L);

}  // namespace kelvanor::telemetry::scripting::runtime
