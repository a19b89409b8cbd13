#pragma once

#include <string>
#include <string_view>

#include <lua.hpp>

#include "scripting/runtime/library_functions.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting::testing {

// Runs a Luau chunk in a fresh engine and renders what it returns with
// Luau's tostring, joined by ", "; a failure renders as its display text.
inline std::string run_snippet(std::string_view source,
                               ScriptLimits limits = kStandardScriptLimits) {
    auto engine = create_engine(limits, {});
    if (!engine)
        return engine.error().fmt();
    lua_State* L = (*engine)->state();
    int base = lua_gettop(L);
    if (auto loaded = (*engine)->load_chunk(source, "snippet"); !loaded) {
        return loaded.error().fmt();
    }
    if (auto called = (*engine)->call(0, LUA_MULTRET); !called)
        return called.error().fmt();
    std::string out;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (i > base + 1)
            out += ", ";
        runtime::push_luau_tostring(L, i);
        out += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, base);
    return out;
}

}  // namespace kelvanor::telemetry::scripting::testing
