/*
 * Gives scripts a table of functions that create, read, write, copy and fill byte buffers. A
 * buffer argument is first recognised by its metatable, and offsets and counts are checked against
 * the recorded size before the data is touched; a failed check raises a Lua error that leaves the
 * function at once. push_buffer_library must run before a buffer is made, since it registers the
 * metatable that new_buffer attaches and check_buffer looks for.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scripting/runtime/library_functions.hpp"

// Luau's buffer type: a fixed-size byte array with little-endian reads and
// writes, held in a full userdata whose first bytes record its size.
namespace kelvanor::telemetry::scripting::runtime {
namespace {

constexpr const char* kBufferMetatable = "kelvanor.buffer";
constexpr std::size_t kMaxBufferSize = 1024u * 1024u * 1024u;

struct BufferHeader {
    std::size_t size;
};

// The data starts directly behind the header in the same userdata block, so the pointer is valid
// only while Lua keeps that userdata.
std::uint8_t* bytes(BufferHeader* b) {
    return reinterpret_cast<std::uint8_t*>(b + 1);
}

BufferHeader* check_buffer(lua_State* L, int idx) {
    return static_cast<BufferHeader*>(luaL_checkudata(L, idx, kBufferMetatable));
}

// Leaves the new userdata on the stack, where it is both the caller's result and what keeps the
// block from being collected.
BufferHeader* new_buffer(lua_State* L, std::size_t size) {
    auto* b = static_cast<BufferHeader*>(lua_newuserdata(L, sizeof(BufferHeader) + size));
    b->size = size;
    // lua_newuserdata does not clear its memory, so without this a script could read leftover
    // bytes.
    std::memset(bytes(b), 0, size);
    luaL_getmetatable(L, kBufferMetatable);
    lua_setmetatable(L, -2);
    return b;
}

std::size_t check_size(lua_State* L, int idx) {
    double n = luaL_checknumber(L, idx);
    // NaN fails the floor comparison, as it equals nothing; 2.5 is refused as well, and 0 is
    // accepted.
    if (n < 0 || n > static_cast<double>(kMaxBufferSize) || n != std::floor(n)) {
        luaL_argerror(L, idx, "size");
    }
    return static_cast<std::size_t>(n);
}

// Returns the byte offset after checking that [offset, offset + count) lies
// inside the buffer.
std::size_t check_range(lua_State* L, BufferHeader* b, int offset_idx, std::size_t count) {
    double offset = luaL_checknumber(L, offset_idx);
    // The end is summed as doubles, so a huge offset cannot wrap round. In an 8-byte buffer a
    // 4-byte access passes at offset 4 (4 + 4 = 8) and fails at 5.
    if (offset < 0 || offset != std::floor(offset) ||
        offset + static_cast<double>(count) > static_cast<double>(b->size)) {
        luaL_error(L, "buffer access out of bounds");
    }
    return static_cast<std::size_t>(offset);
}

int buffer_create(lua_State* L) {
    new_buffer(L, check_size(L, 1));
    return 1;
}

int buffer_fromstring(lua_State* L) {
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    BufferHeader* b = new_buffer(L, len);
    std::memcpy(bytes(b), s, len);
    return 1;
}

int buffer_tostring(lua_State* L) {
    BufferHeader* b = check_buffer(L, 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes(b)), b->size);
    return 1;
}

int buffer_len(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(check_buffer(L, 1)->size));
    return 1;
}

template <typename T>
int buffer_read(lua_State* L) {
    BufferHeader* b = check_buffer(L, 1);
    std::size_t at = check_range(L, b, 2, sizeof(T));
    T value;
    // Copied rather than read through a cast pointer, because a script may choose an offset that
    // is not aligned for T.
    std::memcpy(&value, bytes(b) + at, sizeof(T));
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
}

template <typename T>
int buffer_write(lua_State* L) {
    BufferHeader* b = check_buffer(L, 1);
    std::size_t at = check_range(L, b, 2, sizeof(T));
    double n = luaL_checknumber(L, 3);
    T value;
    if constexpr (std::is_floating_point_v<T>) {
        value = static_cast<T>(n);
    } else {
        // Integers wrap modulo 2^bits, as Luau's writes do.
        double wrapped = std::fmod(std::trunc(n), 4294967296.0);
        // Infinity and NaN make fmod return NaN, and are written as 0.
        if (!std::isfinite(wrapped))
            wrapped = 0;
        if (wrapped < 0)
            wrapped += 4294967296.0;
        // Narrowing keeps the low bits: -1 becomes 4294967295 and is stored as 255 in a u8, while
        // 300 is stored as 44.
        value = static_cast<T>(static_cast<std::uint32_t>(wrapped));
    }
    std::memcpy(bytes(b) + at, &value, sizeof(T));
    return 0;
}

int buffer_readstring(lua_State* L) {
    BufferHeader* b = check_buffer(L, 1);
    std::size_t count = check_size(L, 3);
    std::size_t at = check_range(L, b, 2, count);
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes(b)) + at, count);
    return 1;
}

int buffer_writestring(lua_State* L) {
    BufferHeader* b = check_buffer(L, 1);
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 3, &len);
    std::size_t count = lua_isnoneornil(L, 4) ? len : check_size(L, 4);
    // Must come before the copy, which would otherwise read past the end of the string.
    if (count > len)
        luaL_error(L, "string length overflow");
    std::size_t at = check_range(L, b, 2, count);
    std::memcpy(bytes(b) + at, s, count);
    return 0;
}

int buffer_copy(lua_State* L) {
    BufferHeader* target = check_buffer(L, 1);
    BufferHeader* source = check_buffer(L, 3);
    std::size_t source_offset = lua_isnoneornil(L, 4) ? 0 : check_size(L, 4);
    // Checked before the default count is formed, as the unsigned subtraction below would wrap for
    // an offset beyond the size. For a 10-byte source and offset 4 the default count is 6.
    if (source_offset > source->size)
        luaL_error(L, "buffer access out of bounds");
    std::size_t count = lua_isnoneornil(L, 5) ? source->size - source_offset : check_size(L, 5);
    if (source_offset + count > source->size)
        luaL_error(L, "buffer access out of bounds");
    std::size_t at = check_range(L, target, 2, count);
    // memmove, since source and target can be the same buffer with overlapping ranges.
    std::memmove(bytes(target) + at, bytes(source) + source_offset, count);
    return 0;
}

int buffer_fill(lua_State* L) {
    BufferHeader* b = check_buffer(L, 1);
    double offset = luaL_checknumber(L, 2);
    if (offset < 0 || offset > static_cast<double>(b->size)) {
        luaL_error(L, "buffer access out of bounds");
    }
    auto value = static_cast<std::uint8_t>(static_cast<std::int64_t>(luaL_checknumber(L, 3)));
    std::size_t start = static_cast<std::size_t>(offset);
    std::size_t count = lua_isnoneornil(L, 4) ? b->size - start : check_size(L, 4);
    // The test above lets a fractional offset through; this one refuses it and also bounds an
    // explicit count.
    std::size_t at = check_range(L, b, 2, count);
    std::memset(bytes(b) + at, value, count);
    return 0;
}

const luaL_Reg kBufferFunctions[] = {
    {"create", buffer_create},
    {"fromstring", buffer_fromstring},
    {"tostring", buffer_tostring},
    {"len", buffer_len},
    {"readi8", buffer_read<std::int8_t>},
    {"readu8", buffer_read<std::uint8_t>},
    {"readi16", buffer_read<std::int16_t>},
    {"readu16", buffer_read<std::uint16_t>},
    {"readi32", buffer_read<std::int32_t>},
    {"readu32", buffer_read<std::uint32_t>},
    {"readf32", buffer_read<float>},
    {"readf64", buffer_read<double>},
    {"writei8", buffer_write<std::int8_t>},
    {"writeu8", buffer_write<std::uint8_t>},
    {"writei16", buffer_write<std::int16_t>},
    {"writeu16", buffer_write<std::uint16_t>},
    {"writei32", buffer_write<std::int32_t>},
    {"writeu32", buffer_write<std::uint32_t>},
    {"writef32", buffer_write<float>},
    {"writef64", buffer_write<double>},
    {"readstring", buffer_readstring},
    {"writestring", buffer_writestring},
    {"copy", buffer_copy},
    {"fill", buffer_fill},
    {nullptr, nullptr},
};

}  // namespace

bool is_buffer(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx))
        return false;
    luaL_getmetatable(L, kBufferMetatable);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

void push_buffer_library(lua_State* L) {
    luaL_newmetatable(L, kBufferMetatable);
    lua_pushliteral(L, "buffer");
    lua_setfield(L, -2, "__type");
    lua_pushboolean(L, 0);
    // With __metatable set, a script's getmetatable gets false instead of the shared metatable and
    // so cannot alter its fields.
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
    lua_newtable(L);
    for (const luaL_Reg* r = kBufferFunctions; r->name != nullptr; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
}

int luau_math_round(lua_State* L) {
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5) would give -2.
    lua_pushnumber(L, std::round(luaL_checknumber(L, 1)));
    return 1;
}

}  // namespace kelvanor::telemetry::scripting::runtime
