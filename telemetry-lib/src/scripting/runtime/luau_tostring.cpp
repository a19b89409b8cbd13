/*
 * Turns Lua values into Luau's text and writes them to standard output. Both script functions go
 * through push_luau_tostring, which asks a __tostring metamethod first and falls back to the
 * value's type.
 */
#include <cstdio>
#include <string>

#include "scripting/runtime/c_call_depth.hpp"
#include "scripting/runtime/library_functions.hpp"
#include "telemetry-lib/scripting/runtime/number_text.hpp"

namespace kelvanor::telemetry::scripting::runtime {

void push_luau_tostring(lua_State* L, int idx) {
    // A relative index becomes absolute because the pushes below move the top: -1 with three
    // values gives 3 + -1 + 1 = 3. Pseudo-indices stay as they are.
    idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
    if (luaL_getmetafield(L, idx, "__tostring")) {
        lua_pushvalue(L, idx);
        counted_call(L, 1, 1);
        // lua_isstring also accepts numbers, so the type test is what rejects a numeric result.
        if (!lua_isstring(L, -1) || lua_type(L, -1) == LUA_TNUMBER) {
            luaL_error(L, "'__tostring' must return a string");
        }
        return;
    }
    switch (lua_type(L, idx)) {
        case LUA_TNUMBER: {
            std::string text = luau_number_text(lua_tonumber(L, idx));
            lua_pushlstring(L, text.data(), text.size());
            return;
        }
        case LUA_TSTRING:
            lua_pushvalue(L, idx);
            return;
        case LUA_TBOOLEAN:
            lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
            return;
        case LUA_TNIL:
            lua_pushliteral(L, "nil");
            return;
        default: {
            const char* type_name = is_buffer(L, idx)   ? "buffer"
                                    : is_vector(L, idx) ? "vector"
                                                        : luaL_typename(L, idx);
            lua_pushfstring(L, "%s: %p", type_name, lua_topointer(L, idx));
            return;
        }
    }
}

int luau_tostring(lua_State* L) {
    // Tells a missing argument, which raises, from an explicit nil, which gives "nil".
    luaL_checkany(L, 1);
    push_luau_tostring(L, 1);
    return 1;
}

int luau_print(lua_State* L) {
    int n = lua_gettop(L);
    luaL_Buffer b;
    // The count is taken first because the buffer may keep pieces on the stack. Output waits for
    // the last conversion, so an error in __tostring prints nothing.
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            luaL_addchar(&b, '\t');
        push_luau_tostring(L, i);
        luaL_addvalue(&b);
    }
    luaL_addchar(&b, '\n');
    luaL_pushresult(&b);
    std::size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    std::fwrite(text, 1, len, stdout);
    return 0;
}

}  // namespace kelvanor::telemetry::scripting::runtime
