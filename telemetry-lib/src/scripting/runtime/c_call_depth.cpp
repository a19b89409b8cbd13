/*
 * Counts nested calls from C into scripts in an int held by a registry userdata, which the
 * coroutines of a state share. counted_call checks and raises the count around a protected call,
 * and the other two call helpers go through it. install_c_call_depth must run first, as depth_of
 * relies on the stored pointer.
 */
#include "scripting/runtime/c_call_depth.hpp"

namespace kelvanor::telemetry::scripting::runtime {
namespace {

// Its address is the registry key of the count.
const char kDepthKey = 0;

int& depth_of(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kDepthKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    int* depth = static_cast<int*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *depth;
}

int raw_index(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

void install_c_call_depth(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kDepthKey));
    *static_cast<int*>(lua_newuserdata(L, sizeof(int))) = 0;
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void counted_call(lua_State* L, int nargs, int nresults) {
    int& depth = depth_of(L);
    if (depth >= kMaxCCallDepth) {
        lua_pushliteral(L, "C stack overflow");
        lua_error(L);
    }
    ++depth;
    // Protected, so that the count comes down again before an error goes on.
    int status = lua_pcall(L, nargs, nresults, 0);
    --depth;
    if (status != 0)
        lua_error(L);
}

void counted_gettable(lua_State* L, int table_index) {
    if (!lua_getmetatable(L, table_index)) {
        lua_rawget(L, table_index);
        return;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, raw_index);
    lua_pushvalue(L, table_index);
    // The key now lies below raw_index and the table, hence -3; table_index must be absolute,
    // because the pushes shift relative indices.
    lua_pushvalue(L, -3);
    counted_call(L, 2, 1);
    lua_remove(L, -2);
}

int counted_call_function(lua_State* L) {
    luaL_checkany(L, 1);
    counted_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    // The call has consumed f and its arguments, so what remains on the stack is its results.
    return lua_gettop(L);
}

}  // namespace kelvanor::telemetry::scripting::runtime
