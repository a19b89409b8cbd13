/*
 * Installs the calculus and series globals in the runtime's globals table, after passing on the
 * memory limit and the record maker for series.
 */
#include "scripting/calculus/script_globals.hpp"

#include "scripting/calculus/streaming_calculus_binding.hpp"
#include "scripting/series/series_binding.hpp"

namespace kelvanor::telemetry::scripting::calculus {

void register_script_globals(lua_State* L, int globals_ref, int freeze_ref, int record_maker_ref,
                             std::uint64_t memory_limit) {
    series::set_series_memory_limit(L, memory_limit);
    series::set_series_record_maker(L, record_maker_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, globals_ref);
    // The freeze function lies below its argument for lua_call, and its single result is what
    // becomes the global. The call is unprotected, so an error goes on to the caller.
    lua_rawgeti(L, LUA_REGISTRYINDEX, freeze_ref);
    push_calculus_table(L);
    lua_call(L, 1, 1);
    lua_setfield(L, -2, "calculus");
    series::register_series_type(L);
    lua_pushcfunction(L, series::series_constructor);
    lua_setfield(L, -2, "series");
    lua_pop(L, 1);
}

}  // namespace kelvanor::telemetry::scripting::calculus
