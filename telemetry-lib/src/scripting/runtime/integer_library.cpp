/*
 * Builds the integer library table and the metatable that gives boxed 64-bit values their
 * operators. A value lives in its own userdata: functions unbox integer arguments with
 * check_integer or check_unsigned, which raise a type error for other values, and box a fresh
 * result with push_integer. Wrapping arithmetic runs on the unsigned form, where C++ defines
 * overflow, and is cast back at the end. push_integer_library has to run before values are made,
 * since push_integer attaches the metatable it registers.
 */
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

#include "scripting/runtime/library_functions.hpp"

// Luau's integer type: an immutable signed 64-bit value. The library's
// functions treat it as signed or, where their names say so, unsigned;
// arithmetic wraps in two's complement and the operators are the signed ones.
namespace kelvanor::telemetry::scripting::runtime {
namespace {

constexpr const char* kIntegerMetatable = "kelvanor.integer";

// Returns null for a value that is not one of this library's integers, a plain Lua number
// included, and raises nothing.
std::int64_t* to_integer(lua_State* L, int idx) {
    return static_cast<std::int64_t*>(luaL_testudata(L, idx, kIntegerMetatable));
}

std::int64_t check_integer(lua_State* L, int idx) {
    std::int64_t* value = to_integer(L, idx);
    if (!value)
        luaL_typerror(L, idx, "integer");
    return *value;
}

std::uint64_t check_unsigned(lua_State* L, int idx) {
    return static_cast<std::uint64_t>(check_integer(L, idx));
}

std::int64_t opt_integer(lua_State* L, int idx, std::int64_t fallback) {
    return lua_isnoneornil(L, idx) ? fallback : check_integer(L, idx);
}

void push_unsigned(lua_State* L, std::uint64_t value) {
    push_integer(L, static_cast<std::int64_t>(value));
}

int integer_create(lua_State* L) {
    double x = luaL_checknumber(L, 1);
    // 2^63 itself is excluded because int64 cannot hold it, and NaN fails both comparisons, so
    // each of them yields nil.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        auto whole = static_cast<std::int64_t>(x);
        // A fraction does not survive the round trip: 1.5 becomes 1, which differs, and gives nil.
        if (static_cast<double>(whole) == x) {
            push_integer(L, whole);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than the highest base, 36, so other characters end the digit run in parse_integer.
    return 99;
}

// Digits in `base` with an optional sign and surrounding white space; the
// value must fit as signed or, without a minus, as unsigned.
bool parse_integer(const std::string& text, int base, std::int64_t& out) {
    std::size_t at = 0;
    auto skip_space = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    skip_space();
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    // The prefix is skipped after the sign, so "-0x10" gives -16; a bare "0x" is left with no
    // digits and fails below.
    if (base == 16 && at + 1 < text.size() && text[at] == '0' &&
        (text[at + 1] == 'x' || text[at + 1] == 'X'))
        at += 2;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size(); ++at, ++digits) {
        int digit = digit_value(text[at]);
        if (digit >= base)
            break;
        const auto b = static_cast<std::uint64_t>(base);
        // Tests value * b + digit for overflow without computing it. In base 10 with value
        // 1844674407370955161, digit 5 passes and reaches 18446744073709551615, while digit 6
        // lowers the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / b)
            return false;
        value = value * b + static_cast<std::uint64_t>(digit);
    }
    skip_space();
    if (digits == 0 || at != text.size())
        return false;
    if (negative) {
        // The magnitude 2^63 is allowed, since negating it gives exactly the smallest signed
        // value.
        if (value > (std::uint64_t{1} << 63))
            return false;
        value = ~value + 1;
    }
    // Without a minus, values from 2^63 up turn negative: 18446744073709551615 is returned as -1.
    out = static_cast<std::int64_t>(value);
    return true;
}

int integer_fromstring(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    auto base = static_cast<int>(luaL_optinteger(L, 2, 10));
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    std::int64_t value = 0;
    if (parse_integer(std::string(text, length), base, value))
        push_integer(L, value);
    else
        lua_pushnil(L);
    return 1;
}

int integer_tonumber(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(check_integer(L, 1)));
    return 1;
}

int integer_neg(lua_State* L) {
    // Two's complement negation in unsigned arithmetic, so the smallest value maps to itself
    // instead of overflowing.
    push_unsigned(L, ~check_unsigned(L, 1) + 1);
    return 1;
}

template <char Op>
int integer_wrapping(lua_State* L) {
    const std::uint64_t a = check_unsigned(L, 1);
    const std::uint64_t b = check_unsigned(L, 2);
    // The low 64 bits of these three results are the same for signed and unsigned operands, so one
    // form serves both; the largest signed value plus 1 wraps to the smallest.
    push_unsigned(L, Op == '+' ? a + b : Op == '-' ? a - b : a * b);
    return 1;
}

// The divisions share their checks: a zero divisor is refused, and so is the
// one signed quotient that does not fit.
void check_divisor(lua_State* L, std::int64_t a, std::int64_t b, bool overflow_is_error) {
    if (b == 0)
        luaL_error(L, "division by zero");
    // LLONG_MIN / -1 would be 2^63, one more than the signed range holds. The remainder functions
    // pass false, because their answer there is 0.
    if (overflow_is_error && a == LLONG_MIN && b == -1)
        luaL_error(L, "integer overflow");
}

int integer_div(lua_State* L) {
    const std::int64_t a = check_integer(L, 1), b = check_integer(L, 2);
    check_divisor(L, a, b, true);
    push_integer(L, a / b);
    return 1;
}

int integer_idiv(lua_State* L) {
    const std::int64_t a = check_integer(L, 1), b = check_integer(L, 2);
    check_divisor(L, a, b, true);
    std::int64_t quotient = a / b;
    // Turns truncation into floor: for -7 and 2 the quotient -3 leaves remainder -1 and the signs
    // differ, so the result is -4; -8 and 2 divide evenly and stay at -4.
    if (a % b != 0 && (a < 0) != (b < 0))
        quotient -= 1;
    push_integer(L, quotient);
    return 1;
}

int integer_rem(lua_State* L) {
    const std::int64_t a = check_integer(L, 1), b = check_integer(L, 2);
    check_divisor(L, a, b, false);
    // The remainder takes the sign of a, so -7 and 2 give -1. LLONG_MIN % -1 is undefined in C++
    // and is answered without dividing.
    push_integer(L, a == LLONG_MIN && b == -1 ? 0 : a % b);
    return 1;
}

int integer_mod(lua_State* L) {
    const std::int64_t a = check_integer(L, 1), b = check_integer(L, 2);
    check_divisor(L, a, b, false);
    std::int64_t remainder = 0;
    if (a != LLONG_MIN || b != -1) {
        remainder = a % b;
        // Moves the remainder to the sign of b: -7 and 2 give -1 + 2 = 1, and 7 and -2 give 1 - 2
        // = -1. This matches the floor in integer_idiv, so a = b * quotient + remainder holds.
        if (remainder != 0 && (a < 0) != (b < 0))
            remainder += b;
    }
    push_integer(L, remainder);
    return 1;
}

int integer_udiv(lua_State* L) {
    const std::uint64_t a = check_unsigned(L, 1), b = check_unsigned(L, 2);
    if (b == 0)
        luaL_error(L, "division by zero");
    push_unsigned(L, a / b);
    return 1;
}

int integer_urem(lua_State* L) {
    const std::uint64_t a = check_unsigned(L, 1), b = check_unsigned(L, 2);
    if (b == 0)
        luaL_error(L, "division by zero");
    push_unsigned(L, a % b);
    return 1;
}

template <bool Max>
int integer_extreme(lua_State* L) {
    std::int64_t best = check_integer(L, 1);
    for (int i = 2; i <= lua_gettop(L); ++i) {
        const std::int64_t x = check_integer(L, i);
        if (Max ? x > best : x < best)
            best = x;
    }
    push_integer(L, best);
    return 1;
}

int integer_clamp(lua_State* L) {
    const std::int64_t x = check_integer(L, 1), low = check_integer(L, 2),
                       high = check_integer(L, 3);
    luaL_argcheck(L, low <= high, 3, "max must be greater than or equal to min");
    push_integer(L, x < low ? low : x > high ? high : x);
    return 1;
}

template <char Op>
int integer_bitwise(lua_State* L) {
    // Starts from the identity of the operation, so a call without arguments gives -1 for band and
    // 0 for bor and bxor.
    std::uint64_t result = Op == '&' ? UINT64_MAX : 0;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        const std::uint64_t x = check_unsigned(L, i);
        result = Op == '&' ? result & x : Op == '|' ? result | x : result ^ x;
    }
    push_unsigned(L, result);
    return 1;
}

int integer_btest(lua_State* L) {
    std::uint64_t result = UINT64_MAX;
    for (int i = 1; i <= lua_gettop(L); ++i)
        result &= check_unsigned(L, i);
    lua_pushboolean(L, result != 0);
    return 1;
}

int integer_bnot(lua_State* L) {
    push_unsigned(L, ~check_unsigned(L, 1));
    return 1;
}

// Comparisons: `Unsigned` compares the bit patterns as unsigned values.
template <bool Unsigned, char Op, bool OrEqual>
int integer_compare(lua_State* L) {
    bool less = false;
    bool equal = false;
    if (Unsigned) {
        // Read this way -1 is the largest value, so ult(-1, 1) is false while lt(-1, 1) is true.
        const std::uint64_t a = check_unsigned(L, 1), b = check_unsigned(L, 2);
        less = Op == '<' ? a < b : b < a;
        equal = a == b;
    } else {
        const std::int64_t a = check_integer(L, 1), b = check_integer(L, 2);
        less = Op == '<' ? a < b : b < a;
        equal = a == b;
    }
    lua_pushboolean(L, less || (OrEqual && equal));
    return 1;
}

template <bool Left>
int integer_logical_shift(lua_State* L) {
    const std::uint64_t n = check_unsigned(L, 1);
    std::int64_t i = check_integer(L, 2);
    // A C++ shift by 64 or more is undefined, so such counts get their result, 0, without
    // shifting.
    if (i < -63 || i > 63) {
        push_integer(L, 0);
        return 1;
    }
    // A negative count shifts the other way: lshift(8, -2) becomes 8 >> 2 = 2.
    const bool left = Left ? i >= 0 : i < 0;
    const auto by = static_cast<unsigned>(i < 0 ? -i : i);
    push_unsigned(L, left ? n << by : n >> by);
    return 1;
}

int integer_arshift(lua_State* L) {
    const std::int64_t n = check_integer(L, 1), i = check_integer(L, 2);
    if (i >= -63 && i <= 63) {
        // Left shifts go through unsigned, right shifts copy the sign bit: -8 by 1 gives -4, and 3
        // by -2 gives 12.
        push_integer(
            L, i < 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(n) << -i) : n >> i);
    } else {
        push_integer(L, i < -63 ? 0 : n < 0 ? -1 : 0);
    }
    return 1;
}

template <bool Left>
int integer_rotate(lua_State* L) {
    const std::uint64_t n = check_unsigned(L, 1);
    // 64 divides 2^64, so the unsigned remainder also works for negative counts: -1 becomes 63,
    // and rotating left by 63 equals rotating right by 1.
    const auto by = static_cast<int>(check_unsigned(L, 2) % 64);
    push_unsigned(L, Left ? std::rotl(n, by) : std::rotr(n, by));
    return 1;
}

// The field and width arguments of extract and replace.
std::uint64_t field_mask(lua_State* L, int field_arg, std::int64_t field, std::int64_t width) {
    luaL_argcheck(L, 0 <= field && field <= 63, field_arg, "field cannot be negative");
    luaL_argcheck(L, 0 < width, field_arg + 1, "width must be positive");
    if (field + width > 64)
        luaL_error(L, "trying to access non-existent bits");
    // Sets the lowest width bits: width 4 shifts by 60 and leaves 15. Shifting down also serves
    // width 64, where (1 << width) - 1 would be undefined.
    return UINT64_MAX >> (64 - width);
}

int integer_extract(lua_State* L) {
    const std::uint64_t n = check_unsigned(L, 1);
    const std::int64_t field = check_integer(L, 2), width = opt_integer(L, 3, 1);
    const std::uint64_t mask = field_mask(L, 2, field, width);
    push_unsigned(L, (n >> field) & mask);
    return 1;
}

int integer_replace(lua_State* L) {
    const std::uint64_t n = check_unsigned(L, 1), r = check_unsigned(L, 2);
    const std::int64_t field = check_integer(L, 3), width = opt_integer(L, 4, 1);
    const std::uint64_t mask = field_mask(L, 3, field, width);
    // Clears the field in n and inserts the low width bits of r; higher bits of r are masked off
    // so they cannot spill into neighbouring bits. With n = 255, r = 2, field 4 and width 4 the
    // result is 15 | 32 = 47.
    push_unsigned(L, (n & ~(mask << field)) | ((r & mask) << field));
    return 1;
}

int integer_countrz(lua_State* L) {
    // Zero has no set bit and counts as 64.
    push_integer(L, std::countr_zero(check_unsigned(L, 1)));
    return 1;
}

int integer_countlz(lua_State* L) {
    push_integer(L, std::countl_zero(check_unsigned(L, 1)));
    return 1;
}

int integer_bswap(lua_State* L) {
    push_unsigned(L, std::byteswap(check_unsigned(L, 1)));
    return 1;
}

int integer_tostring(lua_State* L) {
    const std::string text = std::to_string(check_integer(L, 1));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int integer_eq(lua_State* L) {
    std::int64_t* a = to_integer(L, 1);
    std::int64_t* b = to_integer(L, 2);
    // A value of another type compares unequal instead of raising an error.
    lua_pushboolean(L, a && b && *a == *b);
    return 1;
}

int integer_newindex(lua_State* L) {
    return luaL_error(L, "attempt to modify an integer");
}

const luaL_Reg kIntegerFunctions[] = {
    {"create", integer_create},
    {"tonumber", integer_tonumber},
    {"neg", integer_neg},
    {"add", integer_wrapping<'+'>},
    {"sub", integer_wrapping<'-'>},
    {"mul", integer_wrapping<'*'>},
    {"div", integer_div},
    {"min", integer_extreme<false>},
    {"max", integer_extreme<true>},
    {"rem", integer_rem},
    {"idiv", integer_idiv},
    {"udiv", integer_udiv},
    {"urem", integer_urem},
    {"mod", integer_mod},
    {"clamp", integer_clamp},
    {"band", integer_bitwise<'&'>},
    {"bor", integer_bitwise<'|'>},
    {"bnot", integer_bnot},
    {"bxor", integer_bitwise<'^'>},
    {"lt", integer_compare<false, '<', false>},
    {"le", integer_compare<false, '<', true>},
    {"ult", integer_compare<true, '<', false>},
    {"ule", integer_compare<true, '<', true>},
    {"gt", integer_compare<false, '>', false>},
    {"ge", integer_compare<false, '>', true>},
    {"ugt", integer_compare<true, '>', false>},
    {"uge", integer_compare<true, '>', true>},
    {"lshift", integer_logical_shift<true>},
    {"rshift", integer_logical_shift<false>},
    {"arshift", integer_arshift},
    {"lrotate", integer_rotate<true>},
    {"rrotate", integer_rotate<false>},
    {"extract", integer_extract},
    {"replace", integer_replace},
    {"btest", integer_btest},
    {"countrz", integer_countrz},
    {"countlz", integer_countlz},
    {"bswap", integer_bswap},
    {"fromstring", integer_fromstring},
    {nullptr, nullptr},
};

// The operators are the signed forms of the library's functions.
const luaL_Reg kIntegerOperators[] = {
    {"__add", integer_wrapping<'+'>},
    {"__sub", integer_wrapping<'-'>},
    {"__mul", integer_wrapping<'*'>},
    {"__div", integer_div},
    {"__idiv", integer_idiv},
    {"__mod", integer_mod},
    {nullptr, nullptr},
};

// Greater-than needs no entries: Lua evaluates a > b as b < a through __lt, and a >= b as b <= a
// through __le.
const luaL_Reg kIntegerMetamethods[] = {
    {"__unm", integer_neg},
    {"__eq", integer_eq},
    {"__lt", integer_compare<false, '<', false>},
    {"__le", integer_compare<false, '<', true>},
    {"__tostring", integer_tostring},
    {"__newindex", integer_newindex},
    {nullptr, nullptr},
};

}  // namespace

void push_integer(lua_State* L, std::int64_t value) {
    auto* out = static_cast<std::int64_t*>(lua_newuserdata(L, sizeof(std::int64_t)));
    *out = value;
    luaL_getmetatable(L, kIntegerMetatable);
    lua_setmetatable(L, -2);
}

bool is_integer(lua_State* L, int idx) {
    return to_integer(L, idx) != nullptr;
}

std::int64_t integer_value(lua_State* L, int idx) {
    return check_integer(L, idx);
}

void push_integer_library(lua_State* L) {
    luaL_newmetatable(L, kIntegerMetatable);
    set_operator_metamethods(L, kIntegerOperators);
    for (const luaL_Reg* r = kIntegerMetamethods; r->name != nullptr; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    lua_pushliteral(L, "integer");
    lua_setfield(L, -2, "__type");
    lua_pushboolean(L, 0);
    // getmetatable in a script then returns false, which keeps the operators shared by all
    // integers out of its reach.
    lua_setfield(L, -2, "__metatable");
    // The registry still holds the metatable after this pop, so push_integer can find it for the
    // two constants below.
    lua_pop(L, 1);
    lua_newtable(L);
    for (const luaL_Reg* r = kIntegerFunctions; r->name != nullptr; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    push_integer(L, LLONG_MAX);
    lua_setfield(L, -2, "maxsigned");
    push_integer(L, LLONG_MIN);
    lua_setfield(L, -2, "minsigned");
}

}  // namespace kelvanor::telemetry::scripting::runtime
