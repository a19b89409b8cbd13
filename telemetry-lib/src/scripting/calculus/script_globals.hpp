#pragma once

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::calculus {

// Sets the globals `calculus` (read-only, through the runtime's freeze
// function) and `series` in the globals table. Both registry references come
// from the runtime library.
void register_script_globals(lua_State* L, int globals_ref, int freeze_ref);

}  // namespace kelvanor::telemetry::scripting::calculus
