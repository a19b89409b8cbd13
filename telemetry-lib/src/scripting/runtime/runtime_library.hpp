#pragma once

#include <expected>
#include <string>

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::runtime {

// Registry references to what the runtime library built in one state.
struct RuntimeRefs {
    int shared_globals = LUA_NOREF;  // libraries and base functions, frozen by freeze_globals
    int helpers = LUA_NOREF;         // the table that lowered chunks take as first argument
    int freeze = LUA_NOREF;          // table.freeze
    int freeze_globals = LUA_NOREF;
    int readonly_error = LUA_NOREF;    // __newindex of frozen tables; marks them
    int record_maker = LUA_NOREF;      // field names -> build and call functions
    int double_writer = LUA_NOREF;     // light userdata -> array of doubles to write
    int row_record_maker = LUA_NOREF;  // names, nested field, its names -> row maker
};

// The engine's own functions that the library calls: the poll that raises
// once a run is out of time or cancelled, and loadstring's compiler. Both are
// C closures over `context`.
struct RuntimeHost {
    lua_CFunction poll = nullptr;
    lua_CFunction load = nullptr;
    void* context = nullptr;
};

// Opens LuaJIT's libraries in the state and builds Luau's library surface
// from them. The raw libraries stay in the state's own global table, which no
// script chunk sees.
std::expected<RuntimeRefs, std::string> install_runtime(lua_State* L, const RuntimeHost& host);

}  // namespace kelvanor::telemetry::scripting::runtime
