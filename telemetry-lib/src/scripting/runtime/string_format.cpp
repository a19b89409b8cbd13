#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "scripting/runtime/library_functions.hpp"
#include "telemetry-lib/scripting/runtime/number_text.hpp"

// string.format with Luau's rules: "%*" takes any value through Luau's
// tostring, "%s" and "%q" take strings and numbers (in Luau's number text),
// and "%d" and the other integer conversions truncate toward zero.
namespace kelvanor::telemetry::scripting::runtime {
namespace {

constexpr const char* kFlags = "-+ #0";
constexpr std::size_t kMaxDirective = 32;
constexpr std::size_t kMaxItem = 512;
// What x86 processors give for a number out of the 64-bit range; Luau's
// conversions are plain casts, so this is the value it formats there.
constexpr long long kIndefiniteInteger = std::numeric_limits<long long>::min();
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// A string or number argument as bytes (numbers in Luau's number text);
// every other type is refused.
const char* string_argument(lua_State* L, int arg, std::size_t* len) {
    if (lua_type(L, arg) == LUA_TNUMBER) {
        std::string text = luau_number_text(lua_tonumber(L, arg));
        lua_pushlstring(L, text.data(), text.size());
        lua_replace(L, arg);
    } else if (lua_type(L, arg) != LUA_TSTRING) {
        luaL_error(L, "invalid argument #%d to 'format' (string expected, got %s)", arg,
                   luaL_typename(L, arg));
    }
    return lua_tolstring(L, arg, len);
}

// A number argument is quoted in Luau's number text, like every other
// number turned into a string.
void add_quoted(lua_State* L, luaL_Buffer* b, int arg) {
    std::size_t len = 0;
    const char* s = string_argument(L, arg, &len);
    luaL_addchar(b, '"');
    for (std::size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '"' || c == '\\' || c == '\n') {
            luaL_addchar(b, '\\');
            luaL_addchar(b, c);
        } else if (c == '\r') {
            luaL_addstring(b, "\\r");
        } else if (c == '\0') {
            luaL_addstring(b, "\\000");
        } else {
            luaL_addchar(b, c);
        }
    }
    luaL_addchar(b, '"');
}

// Copies "%[flags][width][.precision]" into directive; returns the conversion char.
const char* scan_directive(lua_State* L, const char* p, char* directive) {
    const char* start = p;
    while (*p != '\0' && std::strchr(kFlags, *p) != nullptr)
        ++p;
    if (static_cast<std::size_t>(p - start) >= std::strlen(kFlags) + 1) {
        luaL_error(L, "invalid format (repeated flags)");
    }
    if (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '.') {
        ++p;
        if (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        luaL_error(L, "invalid format (width or precision too long)");
    }
    directive[0] = '%';
    std::size_t n = static_cast<std::size_t>(p - start) + 1;
    std::memcpy(directive + 1, start, n);
    directive[n + 1] = '\0';
    return p;
}

// Replaces the conversion at the end of directive with the given length modifier
// and conversion ("lld", ...).
void set_conversion(char* directive, const char* conversion) {
    std::size_t len = std::strlen(directive);
    directive[len - 1] = '\0';
    std::strcat(directive, conversion);
}

// The integer conversions truncate toward zero.
long long signed_integer(lua_State* L, int arg) {
    double n = luaL_checknumber(L, arg);
    if (!(n >= -kTwoTo63 && n < kTwoTo63))
        return kIndefiniteInteger;
    return static_cast<long long>(n);
}

// Negative numbers wrap as their signed value does. From 2^63 up the cast
// converts n - 2^63 and sets the top bit again, so a number of 2^64 or more
// (infinity too) comes out as 0 and NaN as the indefinite value.
unsigned long long unsigned_integer(lua_State* L, int arg) {
    double n = luaL_checknumber(L, arg);
    if (n < 0)
        return static_cast<unsigned long long>(signed_integer(L, arg));
    if (std::isnan(n))
        return static_cast<unsigned long long>(kIndefiniteInteger);
    if (n >= kTwoTo64)
        return 0;
    return static_cast<unsigned long long>(n);
}

// "%s": a directive with nothing between '%' and 's', or a long argument
// without a precision, is copied whole, every byte included; the rest goes
// through the C formatter, which stops at a NUL byte.
bool copies_whole(const char* directive, std::size_t len) {
    return std::strcmp(directive, "%s") == 0 ||
           (std::strchr(directive, '.') == nullptr && len >= 100);
}

}  // namespace

int luau_string_format(lua_State* L) {
    int top = lua_gettop(L);
    std::size_t format_len = 0;
    const char* format = luaL_checklstring(L, 1, &format_len);
    const char* end = format + format_len;
    int arg = 1;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (const char* p = format; p < end;) {
        if (*p != '%') {
            luaL_addchar(&b, *p++);
            continue;
        }
        if (*++p == '%') {
            luaL_addchar(&b, *p++);
            continue;
        }
        if (++arg > top)
            luaL_argerror(L, arg, "no value");
        if (*p == '*') {
            ++p;
            push_luau_tostring(L, arg);
            luaL_addvalue(&b);
            continue;
        }
        char directive[kMaxDirective + 8];
        char item[kMaxItem];
        p = scan_directive(L, p, directive);
        char conversion = *p++;
        int written = 0;
        switch (conversion) {
            case 'c':
                written = std::snprintf(item, sizeof item, directive,
                                        static_cast<int>(signed_integer(L, arg)));
                break;
            case 'd':
            case 'i':
                set_conversion(directive, "lld");
                written = std::snprintf(item, sizeof item, directive, signed_integer(L, arg));
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                char conv[4] = {'l', 'l', conversion, '\0'};
                set_conversion(directive, conv);
                written = std::snprintf(item, sizeof item, directive, unsigned_integer(L, arg));
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                written = std::snprintf(item, sizeof item, directive, luaL_checknumber(L, arg));
                break;
            case 'q':
                add_quoted(L, &b, arg);
                continue;
            case 's': {
                std::size_t len = 0;
                const char* s = string_argument(L, arg, &len);
                if (copies_whole(directive, len)) {
                    luaL_addlstring(&b, s, len);
                    continue;
                }
                written = std::snprintf(item, sizeof item, directive, s);
                break;
            }
            default:
                return luaL_error(L, "invalid conversion '%s' to 'format'", directive);
        }
        if (written < 0)
            return luaL_error(L, "invalid format");
        luaL_addlstring(&b, item, std::min(static_cast<std::size_t>(written), kMaxItem - 1));
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace kelvanor::telemetry::scripting::runtime
