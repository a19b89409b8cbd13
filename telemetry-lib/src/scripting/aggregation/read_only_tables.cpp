/*
 * Freezes tables in place, thaws them again and recognizes frozen ones, with the table work run
 * through the engine's calls. An empty table frozen once in make supplies the __newindex that
 * is_read_only later compares against. Freezing and thawing hand a second reference to the called
 * function, so the table itself stays on the stack top.
 */
#include "scripting/aggregation/read_only_tables.hpp"

#include <lua.hpp>

namespace kelvanor::telemetry::scripting::aggregation_detail {
namespace {

// Moves the contents of a frozen table (arg 1) back into it and gives it the
// metatable it had before freezing, which the frozen store keeps.
int thaw(lua_State* L) {
    if (!lua_getmetatable(L, 1))
        return 0;
    lua_getfield(L, -1, "__index");
    int store = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, store) != 0) {
        // The key is doubled because lua_rawset takes one copy with the value and lua_next needs
        // the other to go on.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, 1);
    }
    // A store without a metatable means the table had none before, and setting nil removes the one
    // that freezing added.
    if (!lua_getmetatable(L, store))
        lua_pushnil(L);
    lua_setmetatable(L, 1);
    return 0;
}

}  // namespace

std::expected<ReadOnlyTables, ScriptError> ReadOnlyTables::make(ScriptEngine& engine) {
    ReadOnlyTables tables;
    tables.engine_ = &engine;
    lua_State* L = engine.state();
    lua_newtable(L);
    if (auto frozen = tables.freeze_top(); !frozen)
        return std::unexpected(frozen.error());
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "__newindex");
    tables.mark_ = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 2);
    return tables;
}

std::expected<void, ScriptError> ReadOnlyTables::freeze_top() {
    lua_State* L = engine_->state();
    ScriptEngine* engine = engine_;
    engine->push_host_function([engine](lua_State*) -> std::expected<int, std::string> {
        engine->make_read_only(1);
        return 0;
    });
    lua_pushvalue(L, -2);
    return engine->call(1, 0);
}

std::expected<void, ScriptError> ReadOnlyTables::thaw_top() {
    lua_State* L = engine_->state();
    lua_pushcfunction(L, thaw);
    lua_pushvalue(L, -2);
    return engine_->call(1, 0);
}

bool ReadOnlyTables::is_read_only(int index) const {
    lua_State* L = engine_->state();
    if (!lua_getmetatable(L, index))
        return false;
    // Read raw, so that no metamethod of a script's own metatable runs during the test.
    lua_pushliteral(L, "__newindex");
    lua_rawget(L, -2);
    mark_.push();
    bool marked = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 3);
    return marked;
}

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
