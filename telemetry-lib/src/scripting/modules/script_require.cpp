// The engine's own `require`: finds the requiring module on the call stack,
// resolves the path against it, and runs each module of the run at most once
// per state, refusing cycles.
#include <optional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "kelvanor-script-modules/module_paths.hpp"
#include "scripting/runtime/luau_type_name.hpp"
#include "telemetry-lib/scripting/modules/module_loading.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr const char* kEngineKey = "kelvanor.engine";
constexpr const char* kLoadedModulesKey = "kelvanor.loaded_modules";
constexpr const char* kLoadingStackKey = "kelvanor.loading_modules";
constexpr int kDeepestCallerLevel = 63;

using Refusal = std::unexpected<std::string>;

struct Caller {
    std::string location;  // "{source}:{line}: " or empty
    std::optional<std::string> requiring;
};

std::vector<std::string> loading_stack(lua_State* L);

// The first Luau frame on the stack names the caller. A module frame is the
// requiring module; otherwise, while a module's chunk is loading, that module
// asked (its frame is gone when it required in a tail call, `return
// require(...)`); otherwise the main script.
Caller find_caller(lua_State* L, const script_modules::ScriptModules& modules) {
    Caller caller;
    if (modules.main())
        caller.requiring = *modules.main();
    std::vector<std::string> loading = loading_stack(L);
    if (!loading.empty())
        caller.requiring = loading.back();
    lua_Debug ar;
    for (int level = 1; level <= kDeepestCallerLevel && lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0)
            continue;
        caller.location = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
        std::string_view source = ar.source ? ar.source : "";
        if (source.starts_with('@') && modules.contains(source.substr(1)))
            caller.requiring = std::string(source.substr(1));
        break;
    }
    return caller;
}

std::vector<std::string> loading_stack(lua_State* L) {
    std::vector<std::string> stack;
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadingStackKey);
    if (lua_istable(L, -1)) {
        int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            stack.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return stack;
}

void push_loading(lua_State* L, const std::string& path) {
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadingStackKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kLoadingStackKey);
    }
    lua_pushlstring(L, path.data(), path.size());
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
}

void pop_loading(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadingStackKey);
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)));
    lua_pop(L, 1);
}

std::string cycle_text(const script_modules::ScriptModules& modules,
                       const std::vector<std::string>& stack, const std::string& last) {
    std::string chain;
    auto add = [&](const std::string& path) { chain += chain.empty() ? path : " -> " + path; };
    if (modules.main())
        add(*modules.main());
    for (const auto& path : stack)
        add(path);
    add(last);
    return "require cycle: " + chain;
}

// The module's library path among the resolver's candidates.
std::expected<std::string, std::string> find_module(const script_modules::ScriptModules& modules,
                                                    const Caller& caller, std::string_view path,
                                                    lua_State* L) {
    std::string suffix = caller.requiring ? " (required by " + *caller.requiring + ")" : "";
    auto candidates = script_modules::resolve_require_path(caller.requiring, path);
    if (!candidates) {
        return Refusal(caller.location + "cannot require '" + std::string(path) + "'" + suffix +
                       ": " + candidates.error());
    }
    for (const auto& candidate : *candidates) {
        if (modules.main() && candidate == *modules.main())
            return Refusal(cycle_text(modules, loading_stack(L), candidate));
        if (modules.source(candidate))
            return candidate;
    }
    return Refusal(caller.location + "module '" + std::string(path) +
                   "' not found in the script library" + suffix);
}

// Pushes the cached value of the module, or nothing; refuses a cache that is
// not a table.
std::expected<bool, std::string> push_cached(lua_State* L, const std::string& module) {
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadedModulesKey);
    if (!lua_istable(L, -1)) {
        std::string got = runtime::luau_type_name(L, -1);
        lua_pop(L, 1);
        return Refusal("cannot convert " + got + " to table");
    }
    lua_getfield(L, -1, module.c_str());
    lua_remove(L, -2);
    if (!lua_isnil(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

void store_cached(lua_State* L, const std::string& module) {
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadedModulesKey);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, module.c_str());
    lua_pop(L, 1);
}

ScriptEngine* engine_of(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kEngineKey);
    auto* engine = static_cast<ScriptEngine*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return engine;
}

// Pushes the module's value (returns 1) or the error value (returns -1); a
// refusal message comes back as text for the caller to raise.
std::expected<int, std::string> require_module(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        return Refusal("bad argument #1 to 'require' (string expected, got " +
                       runtime::luau_type_name(L, 1) + ")");
    }
    std::string path = lua_tostring(L, 1);
    ScriptEngine* engine = engine_of(L);
    if (!engine)
        return Refusal("require is not available in this script");
    const script_modules::ScriptModules& modules = engine->modules();
    Caller caller = find_caller(L, modules);
    auto module = find_module(modules, caller, path, L);
    if (!module)
        return Refusal(module.error());
    auto cached = push_cached(L, *module);
    if (!cached)
        return Refusal(cached.error());
    if (*cached)
        return 1;
    std::vector<std::string> stack = loading_stack(L);
    if (std::find(stack.begin(), stack.end(), *module) != stack.end())
        return Refusal(cycle_text(modules, stack, *module));
    push_loading(L, *module);
    bool loaded = load_module(*engine, *module, *modules.source(*module));
    pop_loading(L);
    if (!loaded) {
        add_require_context(L, caller.location);
        return -1;
    }
    store_cached(L, *module);
    return 1;
}

}  // namespace

int script_require(lua_State* L) {
    int outcome = 0;
    {
        // Host values end before the error jumps out of this function.
        auto result = require_module(L);
        if (!result) {
            lua_pushlstring(L, result.error().data(), result.error().size());
            outcome = -1;
        } else {
            outcome = *result;
        }
    }
    if (outcome < 0)
        return lua_error(L);
    return outcome;
}

void register_require_engine(lua_State* L, ScriptEngine* engine) {
    lua_pushlightuserdata(L, engine);
    lua_setfield(L, LUA_REGISTRYINDEX, kEngineKey);
}

}  // namespace kelvanor::telemetry::scripting
