// The arithmetic metamethods of integers and vectors, which hand an operator
// on to a right operand of another userdata type that has its own.
#include "scripting/runtime/library_functions.hpp"

namespace kelvanor::telemetry::scripting::runtime {
namespace {

constexpr int kEventUpvalue = 1;
constexpr int kOwnUpvalue = 2;

bool is_foreign_userdata(lua_State* L, int idx) {
    return lua_type(L, idx) == LUA_TUSERDATA && !is_integer(L, idx) && !is_vector(L, idx) &&
           !is_buffer(L, idx);
}

int operator_with_hand_off(lua_State* L) {
    const char* event = lua_tostring(L, lua_upvalueindex(kEventUpvalue));
    if (is_foreign_userdata(L, 2) && luaL_getmetafield(L, 2, event)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    return lua_tocfunction(L, lua_upvalueindex(kOwnUpvalue))(L);
}

}  // namespace

void set_operator_metamethods(lua_State* L, const luaL_Reg* operators) {
    for (const luaL_Reg* r = operators; r->name != nullptr; ++r) {
        lua_pushstring(L, r->name);
        lua_pushcfunction(L, r->func);
        lua_pushcclosure(L, operator_with_hand_off, 2);
        lua_setfield(L, -2, r->name);
    }
}

bool is_operator_hand_off(lua_State* L, int idx) {
    return lua_tocfunction(L, idx) == operator_with_hand_off;
}

}  // namespace kelvanor::telemetry::scripting::runtime
