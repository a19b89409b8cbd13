#include "scripting/series/series_map_loop.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "scripting/series/series_binding.hpp"

namespace kelvanor::telemetry::scripting::series {
namespace {

constexpr const char* kMapLoopKey = "kelvanor.SeriesMapLoop";
// The callback of the loop's last call, as a light userdata. While the loop
// has machine code for a closure, that code holds the closure, so no other
// function can come to have its address.
constexpr const char* kLastCallbackKey = "kelvanor.SeriesMapLoopCallback";
constexpr const char* kDropCodeKey = "kelvanor.SeriesMapLoopDropCode";

// Loaded under the runtime library's chunk name, so that an error inside it
// is reported at the script's line, as for the library's own code. As with
// host-built record rows, the polls are the callback's own.
constexpr const char* kMapLoopSource = R"lua(
local cast, type, getinfo = ...
local GAP = 0 / 0
-- Whether a function can see a third argument: a callback that cannot is
-- spared reading the times.
local function takes_time(f)
  local info = getinfo(f, "u")
  return info.isvararg or info.nparams >= 3
end
return function(callback, count, values, times, out, to_cell, in_place)
  local wants_time = takes_time(callback)
  local o = cast("double *", out)
  local v, t = cast("const double *", values), cast("const double *", times)
  -- In place, cell r - 1 is the value at v[2r - 2] and its presence byte at
  -- byte 16r - 8, and the result goes into cells the same way, which start
  -- absent; otherwise v[r - 1] is the value, NaN for a gap, and o[r - 1]
  -- receives the result.
  local vp, tp = cast("const uint8_t *", values), cast("const uint8_t *", times)
  local op = cast("uint8_t *", out)
  local stride = in_place and 2 or 1
  for r = 1, count do
    local at = stride * (r - 1)
    local x, s = v[at], nil
    if wants_time then s = t[at] end
    if in_place then
      if vp[8 * at + 8] == 0 then x = nil end
      if wants_time and tp[8 * at + 8] == 0 then s = nil end
    else
      if x ~= x then x = nil end
      if s ~= s then s = nil end
    end
    local y = callback(x, r, s)
    if y == nil then
      y = GAP
    elseif type(y) ~= "number" then
      y = to_cell(y)
    end
    if not in_place then
      o[r - 1] = y
    elseif y - y == 0 then
      o[at] = y
      op[8 * at + 8] = 1
    end
  end
end
)lua";

// Replaces the function on the stack top by its upvalue `name`; false (and
// the function popped) when it has none of that name.
bool replace_by_upvalue(lua_State* L, const char* name) {
    for (int i = 1;; ++i) {
        const char* found = lua_getupvalue(L, -1, i);
        if (!found) {
            lua_pop(L, 1);
            return false;
        }
        if (std::strcmp(found, name) == 0) {
            lua_remove(L, -2);
            return true;
        }
        lua_pop(L, 1);
    }
}

// The C data cast that the record maker's host array reader holds: the
// library itself stays out of every table a script could reach.
void push_host_cast(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, series_record_maker(L));
    if (lua_type(L, -1) != LUA_TFUNCTION || !replace_by_upvalue(L, "read_doubles") ||
        !replace_by_upvalue(L, "ffi_cast")) {
        raise(L, "Series.map: the runtime library is missing");
    }
}

// Drops the machine code compiled for the function at index 1.
int drop_compiled_code(lua_State* L) {
    luaJIT_setmode(L, 1, LUAJIT_MODE_FUNC | LUAJIT_MODE_FLUSH);
    return 0;
}

// Builds the loop in the state's registry, with the slots that
// drop_code_of_other_callback fills (made now, so that filling them later
// allocates nothing).
void make_map_loop(lua_State* L) {
    lua_pushlightuserdata(L, nullptr);
    lua_setfield(L, LUA_REGISTRYINDEX, kLastCallbackKey);
    lua_pushcfunction(L, drop_compiled_code);
    lua_setfield(L, LUA_REGISTRYINDEX, kDropCodeKey);
    if (luaL_loadbuffer(L, kMapLoopSource, std::char_traits<char>::length(kMapLoopSource),
                        "=runtime") != 0) {
        lua_error(L);
    }
    push_host_cast(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "type");
    // The VM's own debug library, which scripts never reach.
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    lua_getfield(L, -1, "getinfo");
    lua_remove(L, -2);
    lua_call(L, 3, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kMapLoopKey);
}

// With the loop on the stack top: drops its machine code when `callback` is
// not the last call's. The drop is refused inside a finalizer, where the
// compiler records nothing new, so a refusal is let pass.
void drop_code_of_other_callback(lua_State* L, int callback) {
    const void* function = lua_topointer(L, callback);
    lua_getfield(L, LUA_REGISTRYINDEX, kLastCallbackKey);
    const bool same = lua_touserdata(L, -1) == function;
    lua_pop(L, 1);
    if (same)
        return;
    lua_getfield(L, LUA_REGISTRYINDEX, kDropCodeKey);
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 0, 0) != 0)
        lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<void*>(function));
    lua_setfield(L, LUA_REGISTRYINDEX, kLastCallbackKey);
}

}  // namespace

bool cells_read_in_place() {
    static const bool laid_out = [] {
        const std::optional<double> present = 2.5;
        const std::optional<double> absent;
        if (sizeof present != 16)
            return false;
        unsigned char bytes[2][sizeof present];
        std::memcpy(bytes[0], &present, sizeof present);
        std::memcpy(bytes[1], &absent, sizeof absent);
        double value = 0;
        std::memcpy(&value, bytes[0], sizeof value);
        return value == 2.5 && bytes[0][8] != 0 && bytes[1][8] == 0;
    }();
    return laid_out;
}

void push_map_loop(lua_State* L, int callback) {
    lua_getfield(L, LUA_REGISTRYINDEX, kMapLoopKey);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        make_map_loop(L);
    }
    drop_code_of_other_callback(L, callback);
}

}  // namespace kelvanor::telemetry::scripting::series
