#include "support/script_class_members.hpp"

#include <algorithm>
#include <memory>

#include <lua.hpp>

#include "scripting/calculus/streaming_calculus_binding.hpp"
#include "scripting/series/series_binding.hpp"

namespace kelvanor::telemetry::testing {
namespace {

struct StateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

// Appends the string keys of the table at `index`.
void append_keys(lua_State* L, int index, std::vector<std::string>& names) {
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING)
            names.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
}

// The methods behind `__index`: a table, or the first upvalue of a closure
// that looks them up. A plain method table is only where the methods are found,
// so `__index` itself counts as a member only when it is a function (indexing
// a value by position, as Series does).
void append_methods(lua_State* L, int metatable, std::vector<std::string>& names) {
    lua_getfield(L, metatable, "__index");
    if (lua_type(L, -1) == LUA_TFUNCTION && lua_getupvalue(L, -1, 1) != nullptr) {
        if (lua_istable(L, -1))
            append_keys(L, -1, names);
        lua_pop(L, 1);
    } else if (lua_istable(L, -1)) {
        append_keys(L, -1, names);
        std::erase(names, "__index");
    }
    lua_pop(L, 1);
}

}  // namespace

std::vector<std::string> script_class_members(std::string_view class_name) {
    std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
    lua_State* L = state.get();
    std::string metatable;
    if (class_name == "Series") {
        scripting::series::register_series_type(L);
        metatable = "kelvanor.Series";
    } else if (class_name == "StreamingCalculus") {
        scripting::calculus::push_calculus_table(L);
        lua_pop(L, 1);
        metatable = "kelvanor.StreamingCalculus";
    } else {
        return {};
    }
    std::vector<std::string> names;
    luaL_getmetatable(L, metatable.c_str());
    if (lua_istable(L, -1)) {
        append_keys(L, -1, names);
        append_methods(L, lua_gettop(L), names);
    }
    std::ranges::sort(names);
    return names;
}

}  // namespace kelvanor::telemetry::testing
