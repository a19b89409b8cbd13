/*
 * Implements three Lua C functions that pack values into bytes, compute a layout's size and unpack
 * bytes again, all driven by one shared format reader. Each function loops over the format with
 * next_option, which decodes an option through read_option and works out the zero bytes that align
 * it at the running offset. Header carries byte order and the alignment cap from option to option,
 * so a setting holds until a later one replaces it. Bad formats, arguments or data leave through
 * Lua errors, which do not return, so later lines rely on the checks before them.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "scripting/runtime/library_functions.hpp"

// string.pack, string.unpack and string.packsize: binary layouts described by
// a format of options ("<i4", "z", "s2", ...). Numbers are doubles, so integer
// options accept only values with an integer representation that fits.
namespace kelvanor::telemetry::scripting::runtime {
namespace {

// Both the limit that read_size enforces and the length of pack_integer's byte array, so a size
// that passed read_size fits that array.
constexpr int kMaxIntSize = 16;
constexpr int kNativeAlign = 8;

// Kind of an option without its width, which read_option returns separately: 'b', 'h' and 'l' are
// all Int, with sizes 1, 2 and 8.
enum class Option : std::uint8_t {
    Int,       // signed integer
    Uint,      // unsigned integer
    Float,     // 32-bit float
    Double,    // 64-bit float
    Char,      // fixed-size string
    String,    // string with length prefix
    Zstr,      // zero-terminated string
    Padding,   // one zero byte
    PadAlign,  // alignment padding
    Nop,       // no operation (spaces, endianness, alignment settings)
};

// Settings that last for the rest of one format. The default cap of 1 means that nothing is padded
// until '!' raises it.
struct Header {
    lua_State* L;
    bool little = true;
    int max_align = 1;
};

// Cursor over the format text. The end pointer bounds it, not a terminator, so a zero byte inside
// the format is read as an option and rejected.
struct Format {
    const char* p;
    const char* end;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes the decimal digits at the cursor, or returns the fallback and consumes nothing when
// there is no digit.
int read_number(Format& f, int fallback) {
    if (f.p >= f.end || !is_digit(*f.p))
        return fallback;
    long value = 0;
    // The bound on value keeps the result below 10000000, which fits an int. In "c12345678" the
    // loop stops after 1234567, and the 8 is then refused as an unknown option.
    while (f.p < f.end && is_digit(*f.p) && value < 1000000)
        value = value * 10 + (*f.p++ - '0');
    return static_cast<int>(value);
}

// Width of an integer, of a length prefix or of the alignment cap. An explicit 0, as in "i0", is
// an error and does not select the fallback.
int read_size(Header& h, Format& f, int fallback) {
    int size = read_number(f, fallback);
    if (size > kMaxIntSize || size <= 0) {
        luaL_error(h.L, "integral size (%d) out of limits [1,%d]", size, kMaxIntSize);
    }
    return size;
}

// Consumes one option with its digits; the caller must make sure that the cursor is before the
// end. The size stays 0 for options without a fixed width, which next_option takes to mean no
// alignment.
Option read_option(Header& h, Format& f, int& size) {
    char c = *f.p++;
    size = 0;
    switch (c) {
        case 'b':
            size = 1;
            return Option::Int;
        case 'B':
            size = 1;
            return Option::Uint;
        case 'h':
            size = 2;
            return Option::Int;
        case 'H':
            size = 2;
            return Option::Uint;
        case 'l':
        case 'j':
            size = 8;
            return Option::Int;
        case 'L':
        case 'J':
        case 'T':
            size = 8;
            return Option::Uint;
        case 'f':
            size = 4;
            return Option::Float;
        case 'd':
        case 'n':
            size = 8;
            return Option::Double;
        case 'i':
            size = read_size(h, f, 4);
            return Option::Int;
        case 'I':
            size = read_size(h, f, 4);
            return Option::Uint;
        case 's':
            size = read_size(h, f, 8);
            return Option::String;
        case 'c':
            size = read_number(f, -1);
            // Digits cannot produce -1, so it marks a missing number. "c0" is valid and stands for
            // an empty field.
            if (size == -1)
                luaL_error(h.L, "missing size for format option 'c'");
            return Option::Char;
        case 'z':
            return Option::Zstr;
        case 'x':
            size = 1;
            return Option::Padding;
        case 'X':
            return Option::PadAlign;
        case ' ':
            return Option::Nop;
        case '<':
        case '=':
            h.little = true;
            return Option::Nop;
        case '>':
            h.little = false;
            return Option::Nop;
        case '!':
            h.max_align = read_size(h, f, kNativeAlign);
            return Option::Nop;
        default:
            luaL_error(h.L, "invalid format option '%c'", c);
    }
    return Option::Nop;
}

// Reads the next option and the padding that aligns it.
Option next_option(Header& h, Format& f, std::size_t total, int& size, int& padding) {
    Option option = read_option(h, f, size);
    // An option aligns to its own width. For a string with a prefix that is the width of the
    // prefix, not of the contents.
    int align = size;
    if (option == Option::PadAlign) {
        if (f.p >= f.end)
            luaL_argerror(h.L, 1, "invalid next option for option 'X'");
        // 'X' takes only the alignment of the option after it. That option is consumed with it, so
        // "Xi4" pads to a multiple of 4 (if the cap allows) but packs no integer, and size stays
        // 0.
        Format probe = f;
        int probe_size = 0;
        Option next = read_option(h, probe, probe_size);
        f = probe;
        align = probe_size;
        if (next == Option::Char || align == 0) {
            luaL_argerror(h.L, 1, "invalid next option for option 'X'");
        }
    }
    padding = 0;
    // Fixed-size strings are never aligned, whatever their length.
    if (align > 1 && option != Option::Char) {
        // The cap applies before the power-of-two test, so "i3" is accepted under the default cap
        // of 1 but refused after "!4", where the alignment stays 3.
        if (align > h.max_align)
            align = h.max_align;
        if ((align & (align - 1)) != 0)
            luaL_argerror(h.L, 1, "format asks for alignment not power of 2");
        // Distance to the next multiple of align. With total 5 and align 4, 5 & 3 is 1 and 4 - 1
        // gives 3 zero bytes, up to offset 8. With total 8 the difference is 4, and the outer mask
        // turns it into 0.
        padding = static_cast<int>(
            (static_cast<std::size_t>(align) - (total & (static_cast<std::size_t>(align) - 1))) &
            (static_cast<std::size_t>(align) - 1));
    }
    return option;
}

// Writes the low bytes of value in the chosen order. The caller has already checked that the value
// fits, since higher bytes are dropped here.
void pack_integer(luaL_Buffer* b, std::uint64_t value, bool little, int size, bool negative) {
    char bytes[kMaxIntSize];
    for (int i = 0; i < size; ++i) {
        // The value has only 8 bytes, and shifting by 64 or more is undefined, so wider fields are
        // filled by sign: -1 as "i16" becomes sixteen 0xFF bytes.
        std::uint8_t byte =
            i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : (negative ? 0xFF : 0);
        bytes[little ? i : size - 1 - i] = static_cast<char>(byte);
    }
    luaL_addlstring(b, bytes, static_cast<std::size_t>(size));
}

double check_integer_argument(lua_State* L, int arg) {
    double n = luaL_checknumber(L, arg);
    // Infinity equals its own floor, so it needs the second test; NaN already fails the first, as
    // it differs from itself.
    if (n != std::floor(n) || !std::isfinite(n)) {
        luaL_argerror(L, arg, "number has no integer representation");
    }
    return n;
}

// Range check before the conversion in to_bits. Unsigned options also take negatives down to the
// signed minimum: one byte accepts -128 to 127 for 'b' and -128 to 255 for 'B', where -1 is stored
// as 0xFF.
void check_fits(lua_State* L, int arg, double n, int size, bool is_signed) {
    if (size >= 8) {
        // Sizes above 8 keep the 64-bit limits because the value travels in a uint64_t. The upper
        // limits are exclusive: 2^63 and 2^64 are exact doubles but do not fit their integer
        // types.
        if (is_signed ? (n < -9223372036854775808.0 || n >= 9223372036854775808.0)
                      : (n < -9223372036854775808.0 || n >= 18446744073709551616.0)) {
            luaL_argerror(L, arg, "integer overflow");
        }
        return;
    }
    double limit = std::ldexp(1.0, 8 * size);
    if (is_signed ? (n < -limit / 2 || n >= limit / 2) : (n < -limit / 2 || n >= limit)) {
        luaL_argerror(L, arg, "integer overflow");
    }
}

std::uint64_t to_bits(double n) {
    // Converting a negative double straight to an unsigned type is undefined, so it goes through
    // int64_t, which yields the two's complement bits. Values from 2^63 up need the direct path.
    if (n < 0)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(n));
    return static_cast<std::uint64_t>(n);
}

}  // namespace

int luau_string_pack(lua_State* L) {
    std::size_t format_len = 0;
    const char* format = luaL_checklstring(L, 1, &format_len);
    Header h{L};
    Format f{format, format + format_len};
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    // The format is argument 1, so the first ++arg reads argument 2. Settings and padding take no
    // argument.
    int arg = 1;
    std::size_t total = 0;
    while (f.p < f.end) {
        int size = 0;
        int padding = 0;
        Option option = next_option(h, f, total, size, padding);
        // Counts the fixed part only. The string cases add their contents later; without that, the
        // alignment of the options after them would be wrong.
        total += static_cast<std::size_t>(padding + size);
        for (int i = 0; i < padding; ++i)
            luaL_addchar(&b, '\0');
        switch (option) {
            case Option::Int:
            case Option::Uint: {
                double n = check_integer_argument(L, ++arg);
                check_fits(L, arg, n, size, option == Option::Int);
                pack_integer(&b, to_bits(n), h.little, size, n < 0);
                break;
            }
            case Option::Float:
            case Option::Double: {
                double n = luaL_checknumber(L, ++arg);
                char bytes[8];
                if (option == Option::Float) {
                    auto v = static_cast<float>(n);
                    std::memcpy(bytes, &v, 4);
                } else {
                    std::memcpy(bytes, &n, 8);
                }
                // memcpy yields the bytes in the machine's order, which is taken to be
                // little-endian, so only the big-endian setting swaps them.
                if (!h.little) {
                    for (int i = 0; i < size / 2; ++i)
                        std::swap(bytes[i], bytes[size - 1 - i]);
                }
                luaL_addlstring(&b, bytes, static_cast<std::size_t>(size));
                break;
            }
            case Option::Char: {
                std::size_t len = 0;
                const char* s = luaL_checklstring(L, ++arg, &len);
                if (len > static_cast<std::size_t>(size))
                    luaL_argerror(L, arg, "string longer than given size");
                luaL_addlstring(&b, s, len);
                // A shorter string is filled with zeros to the full width, and unpacking returns
                // those zeros as part of the string.
                for (std::size_t i = len; i < static_cast<std::size_t>(size); ++i)
                    luaL_addchar(&b, '\0');
                break;
            }
            case Option::String: {
                std::size_t len = 0;
                const char* s = luaL_checklstring(L, ++arg, &len);
                // The largest length for "s1" is 255, since 1 << 8 is 256. Prefixes of 8 bytes or
                // more skip the test, because the shift would be undefined and any size_t length
                // fits.
                if (size < 8 && len >= (std::size_t{1} << (8 * size))) {
                    luaL_argerror(L, arg, "string length does not fit in given size");
                }
                pack_integer(&b, len, h.little, size, false);
                luaL_addlstring(&b, s, len);
                total += len;
                break;
            }
            case Option::Zstr: {
                std::size_t len = 0;
                const char* s = luaL_checklstring(L, ++arg, &len);
                // An embedded zero would end the string early when it is unpacked, so such strings
                // are refused.
                if (std::strlen(s) != len)
                    luaL_argerror(L, arg, "string contains zeros");
                luaL_addlstring(&b, s, len);
                luaL_addchar(&b, '\0');
                total += len + 1;
                break;
            }
            case Option::Padding:
                luaL_addchar(&b, '\0');
                break;
            case Option::PadAlign:
            case Option::Nop:
                break;
        }
    }
    luaL_pushresult(&b);
    return 1;
}

// Runs the same reader as packing but without values, so a layout is measurable only if its format
// alone fixes the size.
int luau_string_packsize(lua_State* L) {
    std::size_t format_len = 0;
    const char* format = luaL_checklstring(L, 1, &format_len);
    Header h{L};
    Format f{format, format + format_len};
    std::size_t total = 0;
    while (f.p < f.end) {
        int size = 0;
        int padding = 0;
        Option option = next_option(h, f, total, size, padding);
        if (option == Option::String || option == Option::Zstr) {
            luaL_argerror(L, 1, "variable-size format in packsize");
        }
        total += static_cast<std::size_t>(padding + size);
        // Checked after each option, so the sum stays small enough that it cannot wrap, however
        // long the format is.
        if (total > 0x7fffffff)
            luaL_argerror(L, 1, "format result too large");
    }
    lua_pushnumber(L, static_cast<lua_Number>(total));
    return 1;
}

int luau_string_unpack(lua_State* L) {
    std::size_t format_len = 0;
    std::size_t data_len = 0;
    const char* format = luaL_checklstring(L, 1, &format_len);
    const char* data = luaL_checklstring(L, 2, &data_len);
    double start = luaL_optnumber(L, 3, 1);
    // Negative positions count from the end: with 5 bytes of data, -1 becomes 5, the last byte.
    if (start < 0)
        start += static_cast<double>(data_len) + 1;
    // The position just past the last byte is allowed, so an empty remainder can be unpacked with
    // a format that needs no bytes.
    if (start < 1 || start - 1 > static_cast<double>(data_len)) {
        luaL_argerror(L, 3, "initial position out of string");
    }
    auto pos = static_cast<std::size_t>(start) - 1;
    Header h{L};
    Format f{format, format + format_len};
    int results = 0;
    while (f.p < f.end) {
        int size = 0;
        int padding = 0;
        // Alignment counts from the start of the data, not from the initial position.
        Option option = next_option(h, f, pos, size, padding);
        // pos never passes data_len, so the subtraction cannot wrap. This check covers the padding
        // and the fixed part of the option; the contents of 's' and 'z' need their own checks
        // below.
        if (static_cast<std::size_t>(padding + size) > data_len - pos) {
            luaL_argerror(L, 2, "data string too short");
        }
        pos += static_cast<std::size_t>(padding);
        // Room for this option's result and for the final position pushed after the loop.
        luaL_checkstack(L, 2, "too many results");
        switch (option) {
            case Option::Int:
            case Option::Uint: {
                std::uint64_t value = 0;
                for (int i = 0; i < size && i < 8; ++i) {
                    int at = h.little ? i : size - 1 - i;
                    value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(
                                 data[pos + static_cast<std::size_t>(at)]))
                             << (8 * i);
                }
                double n;
                // Sign extension for narrow fields: the byte 0xFF read as 'b' has its top bit set,
                // so 255 - 256 gives -1.
                if (option == Option::Int && size < 8 && (value >> (8 * size - 1)) & 1) {
                    n = static_cast<double>(value) - std::ldexp(1.0, 8 * size);
                } else if (option == Option::Int && size >= 8) {
                    n = static_cast<double>(static_cast<std::int64_t>(value));
                } else {
                    n = static_cast<double>(value);
                }
                lua_pushnumber(L, n);
                ++results;
                break;
            }
            case Option::Float:
            case Option::Double: {
                char bytes[8];
                std::memcpy(bytes, data + pos, static_cast<std::size_t>(size));
                if (!h.little) {
                    for (int i = 0; i < size / 2; ++i)
                        std::swap(bytes[i], bytes[size - 1 - i]);
                }
                if (option == Option::Float) {
                    float v;
                    std::memcpy(&v, bytes, 4);
                    lua_pushnumber(L, v);
                } else {
                    double v;
                    std::memcpy(&v, bytes, 8);
                    lua_pushnumber(L, v);
                }
                ++results;
                break;
            }
            case Option::Char:
                lua_pushlstring(L, data + pos, static_cast<std::size_t>(size));
                ++results;
                break;
            case Option::String: {
                std::uint64_t len = 0;
                for (int i = 0; i < size && i < 8; ++i) {
                    int at = h.little ? i : size - 1 - i;
                    len |= static_cast<std::uint64_t>(
                               static_cast<std::uint8_t>(data[pos + static_cast<std::size_t>(at)]))
                           << (8 * i);
                }
                // The check above proved that the prefix lies inside the data, so nothing wraps
                // here. Comparing with the remainder instead of adding len to pos keeps a huge
                // prefix from overflowing.
                if (len > data_len - pos - static_cast<std::size_t>(size)) {
                    luaL_argerror(L, 2, "data string too short");
                }
                lua_pushlstring(L, data + pos + size, static_cast<std::size_t>(len));
                pos += static_cast<std::size_t>(len);
                ++results;
                break;
            }
            case Option::Zstr: {
                const void* zero = std::memchr(data + pos, '\0', data_len - pos);
                if (!zero)
                    luaL_argerror(L, 2, "unfinished string for format 'z'");
                std::size_t len =
                    static_cast<std::size_t>(static_cast<const char*>(zero) - (data + pos));
                lua_pushlstring(L, data + pos, len);
                // Skips the terminator too; size is 0 for 'z', so the shared step after the switch
                // adds nothing.
                pos += len + 1;
                ++results;
                break;
            }
            case Option::Padding:
            case Option::PadAlign:
            case Option::Nop:
                break;
        }
        // For 's' this adds the width of the prefix, as the case itself has moved pos only by the
        // contents.
        pos += static_cast<std::size_t>(size);
    }
    // The last result is the 1-based position of the first unread byte, ready to be passed as the
    // third argument of the next call.
    lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
    return results + 1;
}

}  // namespace kelvanor::telemetry::scripting::runtime
