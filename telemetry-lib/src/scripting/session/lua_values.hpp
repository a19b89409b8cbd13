#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "scripting/runtime/library_functions.hpp"
#include "scripting/runtime/luau_type_name.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"

// Small readers of Luau values shared by the session, emission and the
// declaration reader.
namespace kelvanor::telemetry::scripting::session_detail {

using runtime::luau_type_name;

// The text of a failed conversion of a script value to a host type.
inline std::string conversion_error(std::string_view from, std::string_view to) {
    return "cannot convert " + std::string(from) + " to " + std::string(to);
}

// The shortest decimal text that reads back to the same number.
inline std::string shortest_number_text(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string_view string_at(lua_State* L, int index) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

// Pushes t[key] for the table at `index`, honouring metamethods; a raised
// error comes back as a ScriptError and pushes nothing.
std::expected<void, ScriptError> protected_get(ScriptEngine& engine, int index,
                                               std::string_view key);

}  // namespace kelvanor::telemetry::scripting::session_detail
