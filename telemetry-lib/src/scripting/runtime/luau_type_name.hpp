/*
 * Names a value's type by its Lua type tag, then splits userdata by asking the library checks,
 * since buffers, vectors and integers share one tag.
 */
#pragma once

#include <string>

#include <lua.hpp>

#include "scripting/runtime/library_functions.hpp"

namespace kelvanor::telemetry::scripting::runtime {

// The Luau type name of a value, as messages name it; a missing argument is nil.
inline std::string luau_type_name(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return "boolean";
        case LUA_TLIGHTUSERDATA:
            return "lightuserdata";
        case LUA_TNUMBER:
            return "number";
        case LUA_TSTRING:
            return "string";
        case LUA_TTABLE:
            return "table";
        case LUA_TFUNCTION:
            return "function";
        case LUA_TTHREAD:
            return "thread";
        case LUA_TUSERDATA:
            // These checks have to come before the plain name: a script would otherwise see
            // "userdata" for a vector. A userdata that none of the three checks claims keeps the
            // general name.
            if (is_buffer(L, index))
                return "buffer";
            if (is_vector(L, index))
                return "vector";
            return is_integer(L, index) ? "integer" : "userdata";
        default:
            return "other";
    }
}

}  // namespace kelvanor::telemetry::scripting::runtime
