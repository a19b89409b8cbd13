#include "telemetry-lib/scripting/modules/module_loading.hpp"

#include <string>

#include <lua.hpp>

#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

std::string compile_failure_text(std::string_view name, const ScriptError& error) {
    if (error.kind == ScriptErrorKind::Cancelled)
        return "script validation cancelled";
    if (error.kind != ScriptErrorKind::Compile)
        return error.fmt();
    std::string_view separator = error.message.starts_with(':') ? "" : ":";
    return "module '" + std::string(name) + "' failed to compile: " + std::string(name) +
           std::string(separator) + error.message;
}

}  // namespace

bool load_module(ScriptEngine& engine, std::string_view name, std::string_view source) {
    lua_State* L = engine.state();
    std::string chunk_name = "@" + std::string(name);
    auto compiled = compile_script(source);
    auto loaded = compiled ? engine.load_chunk(source, chunk_name)
                           : std::expected<void, ScriptError>(std::unexpected(compiled.error()));
    if (!loaded) {
        std::string message = compile_failure_text(name, loaded.error());
        lua_pushlstring(L, message.data(), message.size());
        return false;
    }
    int base = lua_gettop(L) - 1;
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        return false;
    if (lua_gettop(L) == base || lua_isnil(L, base + 1)) {
        lua_settop(L, base);
        std::string message =
            "module '" + std::string(name) + "' must return a value, such as a table of functions";
        lua_pushlstring(L, message.data(), message.size());
        return false;
    }
    lua_settop(L, base + 1);
    return true;
}

void add_require_context(lua_State* L, std::string_view prefix) {
    if (lua_type(L, -1) != LUA_TSTRING)
        return;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string_view message(text, length);
    if (message.find("stack traceback") != std::string_view::npos)
        return;
    std::string prefixed = std::string(prefix) + std::string(message);
    lua_pop(L, 1);
    lua_pushlstring(L, prefixed.data(), prefixed.size());
}

}  // namespace kelvanor::telemetry::scripting
