#pragma once

#include <string_view>

struct lua_State;

namespace kelvanor::telemetry::scripting {

class ScriptEngine;

// Runs a module's source in the engine as the chunk "@" + name and pushes
// the first value it returns. On failure pushes the error value instead and
// returns false: a compile failure as "module '{}' failed to compile: ...",
// a chunk returning nil or nothing as "module '{}' must return a value, such
// as a table of functions", errors of the module's run unchanged.
bool load_module(ScriptEngine& engine, std::string_view name, std::string_view source);

// Puts `prefix` in front of the error value on the stack top when it is a
// message without a stack traceback; other errors stay as they are.
void add_require_context(lua_State* L, std::string_view prefix);

// The engine's `require(path)`: resolves the path against the requiring
// script, runs each module once per state and refuses cycles. Installed by
// the engine before the sandbox closes.
int script_require(lua_State* L);

// Where script_require finds its engine: set once the engine exists.
void register_require_engine(lua_State* L, ScriptEngine* engine);

}  // namespace kelvanor::telemetry::scripting
