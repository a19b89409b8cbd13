#pragma once

#include <cstdint>

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::calculus {

// Sets the globals `calculus` (read-only, through the runtime's freeze
// function) and `series` in the globals table. The registry references come
// from the runtime library; Series cells count against `memory_limit`.
void register_script_globals(lua_State* L, int globals_ref, int freeze_ref, int record_maker_ref,
                             std::uint64_t memory_limit);

}  // namespace kelvanor::telemetry::scripting::calculus
