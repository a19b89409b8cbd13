/*
 * Looks up a table field inside a protected engine call, so an error raised by a metamethod
 * reaches the host as a result.
 */
#include "scripting/session/lua_values.hpp"

namespace kelvanor::telemetry::scripting::session_detail {
namespace {

int get_field(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

std::expected<void, ScriptError> protected_get(ScriptEngine& engine, int index,
                                               std::string_view key) {
    lua_State* L = engine.state();
    // The pushes below would shift a relative index: with five values on the stack, -1 becomes 5.
    int absolute = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_pushcfunction(L, get_field);
    lua_pushvalue(L, absolute);
    lua_pushlstring(L, key.data(), key.size());
    return engine.call(2, 1);
}

}  // namespace kelvanor::telemetry::scripting::session_detail
