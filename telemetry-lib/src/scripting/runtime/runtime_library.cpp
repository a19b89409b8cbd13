#include "scripting/runtime/runtime_library.hpp"

#include <string>

#include "scripting/runtime/c_call_depth.hpp"
#include "scripting/runtime/host_chunks.hpp"
#include "scripting/runtime/library_functions.hpp"
#include "scripting/runtime/runtime_prelude.hpp"
#include "telemetry-lib/scripting/runtime/number_text.hpp"

namespace kelvanor::telemetry::scripting::runtime {
namespace {

int number_text(lua_State* L) {
    std::string text = luau_number_text(luaL_checknumber(L, 1));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The type name of a userdata: "buffer", "vector", "integer" or "userdata".
int userdata_type(lua_State* L) {
    if (is_buffer(L, 1)) {
        lua_pushliteral(L, "buffer");
    } else if (is_vector(L, 1)) {
        lua_pushliteral(L, "vector");
    } else if (is_integer(L, 1)) {
        lua_pushliteral(L, "integer");
    } else {
        lua_pushliteral(L, "userdata");
    }
    return 1;
}

int append_bytes(lua_State*, const void* data, std::size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return 0;
}

// Parsing the library source costs more than the rest of a state's setup, so
// it is compiled once per process and every state loads the VM's bytecode of
// it. The bytecode comes from our own constant source, never from a script.
const std::string& prelude_bytecode() {
    static const std::string bytes = [] {
        std::string out;
        lua_State* L = luaL_newstate();
        if (L &&
            luaL_loadbuffer(L, kRuntimePrelude, std::char_traits<char>::length(kRuntimePrelude),
                            "=runtime") == 0) {
            if (lua_dump(L, append_bytes, &out) != 0)
                out.clear();
        }
        if (L)
            lua_close(L);
        return out;
    }();
    return bytes;
}

int load_prelude(lua_State* L) {
    const std::string& bytecode = prelude_bytecode();
    if (!bytecode.empty()) {
        return luaL_loadbufferx(L, bytecode.data(), bytecode.size(), "=runtime", "b");
    }
    return luaL_loadbuffer(L, kRuntimePrelude, std::char_traits<char>::length(kRuntimePrelude),
                           "=runtime");
}

void open_library(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void set_function(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

void set_closure(lua_State* L, const char* name, lua_CFunction f, void* context) {
    lua_pushlightuserdata(L, context);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
}

// Pattern functions carry the poll so that long matches stay interruptible.
void set_pattern_function(lua_State* L, const char* name, lua_CFunction f) {
    lua_getfield(L, -1, "poll");
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
}

void push_host_table(lua_State* L, const RuntimeHost& host) {
    lua_newtable(L);
    set_function(L, "tostring", luau_tostring);
    set_function(L, "numtext", number_text);
    set_function(L, "print", luau_print);
    set_function(L, "format", luau_string_format);
    set_function(L, "pack", luau_string_pack);
    set_function(L, "unpack", luau_string_unpack);
    set_function(L, "packsize", luau_string_packsize);
    set_function(L, "round", luau_math_round);
    set_function(L, "userdata_type", userdata_type);
    set_function(L, "counted", counted_call_function);
    set_closure(L, "poll", host.poll, host.context);
    set_closure(L, "load", host.load, host.context);
    set_pattern_function(L, "find", pattern_find);
    set_pattern_function(L, "match", pattern_match);
    set_pattern_function(L, "gmatch", pattern_gmatch);
    set_pattern_function(L, "gsub", pattern_gsub);
    push_buffer_library(L);
    lua_setfield(L, -2, "buffer");
    push_vector_library(L);
    lua_setfield(L, -2, "vector");
    push_integer_library(L);
    lua_setfield(L, -2, "integer");
    lua_createtable(L, 0, static_cast<int>(kInternalChunks.size()));
    for (const char* chunk : kInternalChunks) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, chunk);
    }
    lua_setfield(L, -2, "internal_chunks");
    // For reading host arrays in the record maker's row loop only; the
    // library keeps it out of every script's reach, as it does debug.
    lua_pushcfunction(L, luaopen_ffi);
    lua_call(L, 0, 1);
    lua_setfield(L, -2, "ffi");
}

}  // namespace

std::expected<RuntimeRefs, std::string> install_runtime(lua_State* L, const RuntimeHost& host) {
    install_c_call_depth(L);
    open_library(L, luaopen_base, "");
    open_library(L, luaopen_table, LUA_TABLIBNAME);
    open_library(L, luaopen_string, LUA_STRLIBNAME);
    open_library(L, luaopen_math, LUA_MATHLIBNAME);
    open_library(L, luaopen_os, LUA_OSLIBNAME);
    open_library(L, luaopen_debug, LUA_DBLIBNAME);
    open_library(L, luaopen_bit, LUA_BITLIBNAME);
    // Opening the jit library is what switches the compiler on; scripts never see it.
    open_library(L, luaopen_jit, LUA_JITLIBNAME);
    // Setting up runs once; compiling its loops would cost more than it saves.
    // The engine switches the compiler on when the state is ready.
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);

    if (load_prelude(L) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return std::unexpected(message);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    push_host_table(L, host);
    if (lua_pcall(L, 2, 8, 0) != 0) {
        std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "runtime setup failed";
        lua_pop(L, 1);
        return std::unexpected(message);
    }
    RuntimeRefs refs;
    refs.row_record_maker = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.double_writer = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.record_maker = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.readonly_error = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.freeze = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.freeze_globals = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.helpers = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.shared_globals = luaL_ref(L, LUA_REGISTRYINDEX);
    return refs;
}

}  // namespace kelvanor::telemetry::scripting::runtime
