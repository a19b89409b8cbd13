#pragma once

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::calculus {

// Pushes the table of the global `calculus` (not yet read-only) and
// registers the helper type in the state.
void push_calculus_table(lua_State* L);

}  // namespace kelvanor::telemetry::scripting::calculus
