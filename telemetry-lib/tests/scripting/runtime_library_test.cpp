// Luau's library surface as scripts see it: one table per library.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "snippet_runner.hpp"
#include "telemetry-lib/scripting/runtime/number_text.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::run_snippet;

struct Case {
    // The pointer marks no length, so a snippet must not hold a raw NUL byte. Snippets write such
    // bytes as Luau escapes, with the backslash doubled for C++, as in 'a\\0b'.
    const char* source;
    // The joined text does not show where one value ends when a value itself contains ", ". Two
    // vectors passed through tostring therefore read as six numbers in a row.
    const char* expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // A mismatch is recorded and the loop goes on, so one run reports the failures of a whole
        // table. The source is streamed because the assertion's own line is shared by the cases.
        EXPECT_EQ(run_snippet(c.source), c.expected) << c.source;
    }
}

// The text is the shortest run of digits that reads back as the same double, so 0.1 + 0.2 needs
// seventeen digits and 0.1 just one. The cases pin both edges of plain notation: 1e-6 is still
// written out while 9.99e-7 becomes 9.99e-07, and 123456789012345680000 is written out while 1e21
// becomes 1e+21. Exponents carry a sign and at least two digits.
TEST(LuauNumberText, ShortestDigitsAndLuauNotation) {
    struct NumberCase {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Some literals are already rounded before the function sees them: 9007199254740993.0 lies
    // halfway between two doubles and becomes 9007199254740992. Digits past the shortest run are
    // filled with zeros, as in 123456789012345680000. The extremes are the largest finite double
    // and the smallest subnormal, 5e-324.
    const std::vector<NumberCase> cases = {
        {0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {-42, "-42"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
        {1e20, "100000000000000000000"},
        {1.5e20, "150000000000000000000"},
        {123456789012345678901.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {-1e21, "-1e+21"},
        {1e22, "1e+22"},
        {1.5e22, "1.5e+22"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {-1e-6, "-0.000001"},
        {9.99e-7, "9.99e-07"},
        {1e-7, "1e-07"},
        {1e-100, "1e-100"},
        {2.5e-300, "2.5e-300"},
        {9007199254740993.0, "9007199254740992"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
    };
    // Comparing text instead of values lets the table cover NaN, which never equals itself, and
    // -0.0, which compares equal to 0.
    for (const auto& c : cases)
        EXPECT_EQ(luau_number_text(c.value), c.text) << c.text;
}

// Where a message starts with a position depends on who raises it. error(a) called from a Luau
// function adds [string "snippet"]:1:, and the xpcall handler then puts its own text before that;
// the __tostring failure raised inside the library has no position. A table passed to error
// arrives unchanged, so e.code is readable. loadstring reports a syntax error by returning nil and
// a message instead of raising. Values that vary between runs, such as memory use, are checked by
// type or range alone, whereas _VERSION is pinned to its exact text.
TEST(LuauBaseLibrary, TostringTypeofAndFriends) {
    expect_cases({
        {"return tostring(1e22), tostring(0.5), tostring(nil), tostring(true)",
         "1e+22, 0.5, nil, true"},
        {"return tostring(setmetatable({}, {__tostring = function() return 'me' end}))", "me"},
        {"return pcall(tostring, setmetatable({}, {__tostring = function() return 1 end}))",
         "false, '__tostring' must return a string"},
        {"return typeof(1), typeof('s'), typeof({}), typeof(buffer.create(1)), "
         "type(buffer.create(1))",
         "number, string, table, buffer, buffer"},
        {"return tonumber('0x10'), tonumber('  12  '), tonumber('z'), tonumber('10', 2)",
         "16, 12, nil, 2"},
        {"return select('#', 1, nil, 3), select(2, 'a', 'b', 'c')", "3, b, c"},
        {"return rawlen({1, 2}), rawlen('abc'), rawequal('a', 'a')", "2, 3, true"},
        {"return _VERSION", "Luau 0.728"},
        {"return type(collectgarbage('count')), gcinfo() >= 0", "number, true"},
        {"x = 5 return _G.x, _G == _G._G", "5, true"},
        {"local f = loadstring('local a, b = ... return a + b') return f(2, 3)", "5"},
        {"return loadstring('return +')",
         "nil, :1: Expected identifier when parsing expression, got '+'"},
        {"return xpcall(function(a) error(a) end, function(m) return 'handled ' .. m end, 'e')",
         "false, handled [string \"snippet\"]:1: e"},
        {"local ok, e = pcall(error, {code = 1}) return ok, e.code", "false, 1"},
    });
}

// The level names whose line leads the message, counted from error's caller.
TEST(LuauGlobals, ErrorLevelsNameTheirCallersLine) {
    const std::string helpers =
        "local function f(level) error('x', level) end\n"
        "local function g(level) f(level) end\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {helpers + "return pcall(g)", "false, [string \"snippet\"]:1: x"},
        {helpers + "return pcall(g, 1)", "false, [string \"snippet\"]:1: x"},
        {helpers + "return pcall(g, '2')", "false, [string \"snippet\"]:2: x"},
        {helpers + "return pcall(g, 0)", "false, x"},
        {helpers + "return pcall(g, 3)", "false, x"},
        {"return pcall(error, 'x', 1)", "false, x"},
        {"local ok, e = pcall(function() error({code = 1}, 2) end) return ok, e.code", "false, 1"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(run_snippet(source), expected) << source;
}

// %s and %* write numbers as tostring does, so 1e22 appears as 1e+22, while %d prints -2^53 with
// all its digits. %5.2f pads 3.14 to five columns, which explains the space after the first bar.
// %q writes a newline as a backslash followed by a real newline, so the result can be read back as
// a literal. A fraction given to %d is cut, 1.5 giving 1, but a missing argument or an unknown
// conversion raises an error.
TEST(LuauStringLibrary, FormatFollowsLuau) {
    expect_cases({
        {"return string.format('%d|%5.2f|%x|%X|%o', 42, 3.14159, 255, 255, 8)",
         "42| 3.14|ff|FF|10"},
        {"return string.format('%s %s %s', 1e22, 0.1, 'x')", "1e+22 0.1 x"},
        {"return string.format('%*, %*', 1.5, {1} ~= nil)", "1.5, true"},
        {"return string.format('%q', 'a\"b\\n')", "\"a\\\"b\\\n\""},
        {"return string.format('%5s|%-5s|', 'ab', 'cd')", "   ab|cd   |"},
        {"return string.format('%d', -2^53)", "-9007199254740992"},
        {"return string.format('%%')", "%"},
        {"return pcall(string.format, '%d', 1.5)", "true, 1"},
        {"return pcall(string.format, '%y', 1)", "false, invalid conversion '%y' to 'format'"},
        {"return pcall(string.format, '%d')", "false, bad argument #2 to '?' (no value)"},
        {"return ('x'):format() == 'x', ('%s'):format('y')", "true, y"},
    });
}

// Library edges where LuaJIT's own functions behave otherwise; a script that
// runs here must give what it gives under Luau.
TEST(LuauLibraryEdges, BehaveAsLuau) {
    // Negative integers print as 64-bit two's complement, so %x of -1 is sixteen f digits. With
    // NaN, comparisons are false, so math.max(0/0, 1) keeps its first argument, and math.clamp
    // rejects a NaN bound because min <= max cannot hold. The mixed insert case runs {1, 2}, {a,
    // 1, 2}, {a, 1, 2, e}, then position 2.9 is cut to 2 and gives a,b,1,2,e. In the case after
    // it, 5 lies past the end of {1}, so nothing moves and t[2] stays nil. string.rep ignores a
    // third argument.
    expect_cases({
        // Integer conversions truncate toward zero.
        {"return string.format('%d|%05d|%d|%i', 3.5, 2.5, -3.7, -0.5)", "3|00002|-3|0"},
        {"return string.format('%x|%X|%o|%u|%c', 255.9, 255.5, 8.5, 3.9, 65.7)", "ff|FF|10|3|A"},
        {"return string.format('%x', -1)", "ffffffffffffffff"},
        // Unsigned conversions of 2^64 and more give 0, as the processor's cast does.
        {"return string.format('%u|%o|%#x|%x', math.huge, math.huge, math.huge, 2^64)", "0|0|0|0"},
        {"return string.format('%u|%x', 2^63, -math.huge)", "9223372036854775808|8000000000000000"},
        // "%s" takes strings and numbers only, and keeps every byte.
        {"return pcall(string.format, '%s', nil)",
         "false, invalid argument #2 to 'format' (string expected, got nil)"},
        {"return pcall(string.format, '%s %s', 'a', true)",
         "false, invalid argument #3 to 'format' (string expected, got boolean)"},
        {"local s = string.format('%s|', 'a\\0b') return #s, s == 'a\\0b|'", "4, true"},
        {"return string.format('%q', 2^53), string.format('%q', 0.1)",
         "\"9007199254740992\", \"0.1\""},
        // The first argument stays unless a later one is strictly beyond it.
        {"return math.max(0/0, 1), math.max(1, 0/0), math.min(0/0, 1)", "nan, 1, nan"},
        {"return math.min(-0, 0), math.min(0, -0), math.max(-0, 0), math.max(0, -0)",
         "-0, 0, -0, 0"},
        {"return math.max(1, 5, 3), math.min(4, 2, 3), math.max(2), math.min(3, '1')",
         "5, 2, 2, 1"},
        {"return pcall(math.max)",
         "false, invalid argument #1 to 'max' (number expected, got no value)"},
        {"return pcall(math.min, 1, {})",
         "false, invalid argument #2 to 'min' (number expected, got table)"},
        // A zero step runs an ascending loop zero times.
        {"local n = 0 for i = 1, 10, 0 do n += 1 end return n", "0"},
        {"local n, step = 0, 0 for i = 1, 10, step do n += 1 end return n", "0"},
        {"local n, step = 0, -0 for i = 1, 10, step do n += 1 end return n", "0"},
        {"local s = '' for i = 3, 1, -1 do s ..= i end for i = 1, 2, 0.5 do s ..= ',' .. i end "
         "return s",
         "321,1,1.5,2"},
        // Binary literals exist only in source text.
        {"return tonumber('0b101'), tonumber(' 0B1'), tonumber('-0b1'), 0b101", "nil, nil, nil, 5"},
        {"return tonumber('0x10'), tonumber('101', 2), tonumber(7), tonumber('1e2')",
         "16, 5, 7, 100"},
        // Arithmetic converts the strings tonumber reads, and no others.
        {"local s, h = '10', ' 0x10 ' return s + 1, h * 2, '1e2' - 0, -s, '7' // 2, '2' ^ '3', "
         "s % 3, '9' / s",
         "11, 32, 100, -10, 3, 8, 1, 0.9"},
        {"local b = '0b101' return pcall(function() return b + 0 end)",
         "false, [string \"snippet\"]:1: attempt to perform arithmetic (add) on string and number"},
        {"local b = '0B1' return pcall(function() return 2 * b end)",
         "false, [string \"snippet\"]:1: attempt to perform arithmetic (mul) on number and string"},
        {"local b = '0b1' return pcall(function() return -b end)",
         "false, [string \"snippet\"]:1: attempt to perform arithmetic (unm) on string"},
        {"local b, n = '0b1', 1 return pcall(function() n += b end)",
         "false, [string \"snippet\"]:1: attempt to perform arithmetic (add) on number and string"},
        {"local b = '0b11' return pcall(function() return b // 1 end)",
         "false, [string \"snippet\"]:1: attempt to perform arithmetic (idiv) on string and "
         "number"},
        {"local t = setmetatable({}, {__sub = function(x, y) return typeof(x) .. ',' .. typeof(y) "
         "end}) "
         "return '0b1' - t",
         "string,table"},
        // Only a position inside the array shifts it.
        {"local t = {1, 2} table.insert(t, 0, 'z') return t[0], #t, t[1], t[2]", "z, 2, 1, 2"},
        {"local t = {1, 2} table.insert(t, -1, 'n') return t[-1], #t, t[1]", "n, 2, 1"},
        {"local t = {1, 2} table.insert(t, 1, 'a') table.insert(t, 4, 'e') "
         "table.insert(t, 2.9, 'b') return table.concat(t, ',')",
         "a,b,1,2,e"},
        {"local t = {1} table.insert(t, 5, 'x') return t[5], t[2], t[1]", "x, nil, 1"},
        {"return pcall(table.insert, {}, 1, 2, 3)", "false, wrong number of arguments to 'insert'"},
        // A key stored past the end stays out of the array, whose border keeps its place.
        {"local t = {} table.insert(t, 2, 99) return t[2], #t, table.concat(t, ',') == ''",
         "99, 0, true"},
        {"local t = {1} table.insert(t, 3, 'c') table.insert(t, 2, 'b') return #t, t[3]", "3, c"},
        {"return string.rep('ab', 3, ','), ('x'):rep(2, '-')", "ababab, xx"},
        {"local t = table.create(2.5, 'x') return #t, #table.create(0.5, 'y')", "2, 0"},
        {"return pcall(math.clamp, 1, 0/0, 1)", "false, max must be greater than or equal to min"},
        {"return pcall(math.clamp, 1, 0, 0/0)", "false, max must be greater than or equal to min"},
    });
}

// A call in the middle of a return list is cut to one value, so find's two results go through a
// and b first. The plain flag makes '.' match the dot itself, at 2. '()' captures a position, here
// 3. gsub also returns its match count; the empty pattern matches before each letter and once at
// the end, 4 in all. A replacement table is indexed by the capture, so $x becomes 1. split keeps
// empty pieces, cuts into characters when the separator is empty, and returns one empty piece for
// an empty string.
TEST(LuauStringLibrary, PatternsSplitAndMethods) {
    expect_cases({
        {"local a, b = string.find('hello world', 'o w') return a, b, string.find('a.b', '.', 1, "
         "true)",
         "5, 7, 2, 2"},
        {"return string.match('key=val', '(%w+)=(%w+)')", "key, val"},
        {"return string.match('  x', '()x')", "3"},
        {"local out = {} for w in string.gmatch('a b c', '%a') do out[#out + 1] = w end "
         "return table.concat(out)",
         "abc"},
        {"return string.gsub('hello', 'l', 'L')", "heLLo, 2"},
        {"return string.gsub('abc', '%w', function(c) return c:upper() end)", "ABC, 3"},
        {"return string.gsub('$x $y', '%$(%w)', {x = 1, y = 'z'})", "1 z, 2"},
        {"return string.gsub('abc', '', '-')", "-a-b-c-, 4"},
        {"return string.find('THE (quick) fox', '%((%a+)%)')", "5, 11, quick"},
        {"return string.match('[[x]]', '%b[]'), string.find('THE', '%f[%a]%a+')", "[[x]], 1, 3"},
        {"return pcall(string.match, 'x', '(')", "false, unfinished capture"},
        {"return pcall(string.match, 'x', '%')", "false, malformed pattern (ends with '%')"},
        {"return pcall(string.rep, 'x', -1)", "true, "},
        {"local t = string.split('a,b,,c', ',') return #t, t[3] == '', t[4]", "4, true, c"},
        {"local t = string.split('a b', ' ') return #t, t[1], t[2]", "2, a, b"},
        {"local t = string.split('abc', '') return #t, t[3]", "3, c"},
        {"local t = string.split('', ',') return #t, t[1] == ''", "1, true"},
        {"local t = ('x--y'):split('--') return #t, t[2]", "2, y"},
        {"return ('abc'):upper(), ('ABC'):lower(), ('abc'):reverse(), ('abc'):sub(2), "
         "('abc'):byte(1)",
         "ABC, abc, cba, bc, 97"},
        {"return string.dump", "nil"},
    });
}

// 258 is 0x0102, so '<i4' stores the bytes 2, 1, 0, 0 and '>I2' stores 1, 2. unpack returns the
// next unread position after the values: 8 + 4 bytes for 'd f' give 13, and 'z s1 c1' takes 3
// bytes with its terminator, 4 with its length byte, and 1, giving 9. Fields are packed without
// padding unless '!' asks for it; in 'i4 i8 !4 d' the last field already starts at offset 12, a
// multiple of 4, so the size is 20. Values that do not fit, such as 200 in i1, raise an error.
TEST(LuauStringLibrary, PackAndUnpack) {
    expect_cases({
        {"return #string.pack('<i4', 1), string.byte(string.pack('<i4', 258), 1, 4)",
         "4, 2, 1, 0, 0"},
        {"return string.byte(string.pack('>I2', 258), 1, 2)", "1, 2"},
        {"return string.unpack('<i4', string.pack('<i4', -2))", "-2, 5"},
        {"return string.unpack('<d f', string.pack('<d f', 1.5, 0.25))", "1.5, 0.25, 13"},
        {"return string.unpack('z s1 c1', string.pack('z s1 c1', 'ab', 'xyz', 'q'))",
         "ab, xyz, q, 9"},
        {"return string.packsize('i4 i8 !4 d'), string.packsize('<b h')", "20, 3"},
        {"return string.unpack('<B', 'abc', 2)", "98, 3"},
        {"return string.unpack('<i2 x i2', string.pack('<i2 x i2', 1, 2))", "1, 2, 6"},
        {"return pcall(string.pack, 'i1', 200)",
         "false, bad argument #2 to '?' (integer overflow)"},
        {"return pcall(string.pack, 'i4', 1.5)",
         "false, bad argument #2 to '?' (number has no integer representation)"},
        {"return pcall(string.unpack, 'i4', 'ab')",
         "false, bad argument #2 to '?' (data string too short)"},
        {"return pcall(string.pack, 'i17', 1)", "false, integral size (17) out of limits [1,16]"},
        {"return pcall(string.pack, 'y', 1)", "false, invalid format option 'y'"},
        {"return pcall(string.packsize, 's')",
         "false, bad argument #1 to '?' (variable-size format in packsize)"},
    });
}

// Results lie in 0 to 4294967295, unlike those of LuaJIT's own bit functions, which are signed.
// band() without arguments returns all ones, the neutral value for AND. A shift by 32 gives 0 and
// does not wrap, and arshift copies the top bit, so 0x80000000 becomes 0xC0000000, or 3221225472.
// extract(0xABCD, 4, 8) takes the eight bits from bit 4, 0xBC or 188. Bits 30 to 33 reach past the
// word, so extracting them is an error.
TEST(LuauBit32Library, UnsignedResults) {
    expect_cases({
        {"return bit32.band(0xFFFFFFFF, 0xF0F0F0F0), bit32.band()", "4042322160, 4294967295"},
        {"return bit32.bor(1, 2, 4), bit32.bxor(5, 3), bit32.bnot(0)", "7, 6, 4294967295"},
        {"return bit32.lshift(1, 31), bit32.lshift(1, 32), bit32.rshift(0x80000000, 31)",
         "2147483648, 0, 1"},
        {"return bit32.arshift(0x80000000, 1), bit32.arshift(-1, 40)", "3221225472, 4294967295"},
        {"return bit32.lrotate(0x80000001, 1), bit32.rrotate(1, 1)", "3, 2147483648"},
        {"return bit32.extract(0xABCD, 4, 8), bit32.replace(0, 0xF, 8, 4)", "188, 3840"},
        {"return bit32.countlz(1), bit32.countlz(0), bit32.countrz(8), bit32.countrz(0)",
         "31, 32, 3, 32"},
        {"return bit32.byteswap(0x01020304), bit32.btest(1, 2), bit32.btest(3, 2)",
         "67305985, false, true"},
        {"return pcall(bit32.extract, 1, 30, 4)", "false, trying to access non-existent bits"},
    });
}

TEST(LuauUtf8Library, StrictDecoding) {
    expect_cases({
        {"return utf8.char(72, 233, 0x20AC, 0x1F600) == 'H\\u{E9}\\u{20AC}\\u{1F600}'", "true"},
        {"local a, b = utf8.len('\\xFF') return utf8.len('h\\u{E9}llo'), a, b, "
         "utf8.len('\\xED\\xA0\\x80')",
         "5, nil, 1, nil, 1"},
        {"return utf8.codepoint('h\\u{E9}', 1, -1)", "104, 233"},
        {"local s = 0 for p, c in utf8.codes('a\\u{E9}b') do s += p end return s", "7"},
        {"return utf8.offset('a\\u{E9}b', 3), utf8.offset('a\\u{E9}b', -1)", "4, 4"},
        {"return pcall(utf8.codepoint, '\\xC0\\x80')", "false, invalid UTF-8 code"},
        {"return utf8.charpattern", "[\0-\x7F\xC2-\xF4][\x80-\xBF]*"},
    });
}

TEST(LuauTableLibrary, LuauAdditions) {
    expect_cases({
        {"local t = table.create(3, 'x') return #t, t[3]", "3, x"},
        {"return table.find({5, 6, 7}, 6), table.find({5, 6}, 9), table.find({1, 2, 1}, 1, 2)",
         "2, nil, 3"},
        {"local t = {1, 2, a = 3} table.clear(t) return next(t)", "nil"},
        {"local t = setmetatable({1, {2}}, {__index = {z = 9}}) local c = table.clone(t) "
         "return c[1], c[2] == t[2], c.z, c ~= t",
         "1, true, 9, true"},
        {"local t = table.freeze({1}) return table.isfrozen(t), table.isfrozen({}), "
         "table.isfrozen(table.clone(t))",
         "true, false, false"},
        {"return table.concat(table.move({1, 2, 3}, 1, 3, 2), ',')", "1,1,2,3"},
        {"return table.concat(table.move({1, 2, 3}, 2, 3, 1, {}), ',')", "2,3"},
        {"return table.concat({1, 2.5, 'x', 1e22}, ' ')", "1 2.5 x 1e+22"},
        {"local t = table.pack(1, nil, 3) return t.n, table.unpack(t, 1, t.n)", "3, 1, nil, 3"},
        {"local t = {3, 1, 2} table.sort(t) table.insert(t, 4) table.remove(t, 1) "
         "return table.concat(t, ',')",
         "2,3,4"},
        {"return pcall(table.create, -1)",
         "false, invalid argument #1 to 'create' (size out of range)"},
    });
}

// Both a new key and an existing one are tried, because __newindex alone fires just for absent
// keys and would let t.a = 2 through. rawset, table.insert and table.sort bypass metamethods in
// standard Lua, so they need their own refusal. Assignments in a snippet carry a line position,
// while library functions called straight from pcall do not. The metatable must be set before
// freezing: it stays visible and its __index still answers afterwards, but setmetatable on the
// frozen table fails. Freezing twice is an error as well.
TEST(LuauTableLibrary, ReadOnlyTablesRefuseEveryWrite) {
    expect_cases({
        {"local t = table.freeze({a = 1, 2}) return t.a, t[1], rawget(t, 'a'), #t", "1, 2, 1, 1"},
        {"local t = table.freeze({}) return pcall(function() t.x = 1 end)",
         "false, [string \"snippet\"]:1: attempt to modify a readonly table"},
        {"local t = table.freeze({a = 1}) return pcall(function() t.a = 2 end)",
         "false, [string \"snippet\"]:1: attempt to modify a readonly table"},
        {"local t = table.freeze({}) return pcall(rawset, t, 'x', 1)",
         "false, attempt to modify a readonly table"},
        {"local t = table.freeze({1}) return pcall(table.insert, t, 2)",
         "false, attempt to modify a readonly table"},
        {"local t = table.freeze({2, 1}) return pcall(table.sort, t)",
         "false, attempt to modify a readonly table"},
        {"local t = table.freeze({}) return pcall(setmetatable, t, {})",
         "false, attempt to modify a readonly table"},
        {"local t = table.freeze({}) return pcall(table.freeze, t)",
         "false, invalid argument #1 to 'freeze' (table is already frozen)"},
        {"local mt = {__index = function(_, k) return k .. '!' end} "
         "local t = table.freeze(setmetatable({}, mt)) return t.hi, getmetatable(t) == mt",
         "hi!, true"},
        {"local t = table.freeze({1, 2}) return table.unpack(t)", "1, 2"},
        {"return getmetatable(table.freeze({}))", "nil"},
    });
}

// round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The value
// 0.49999999999999994 is the largest double below one half: computing floor(x + 0.5) would return
// 1, because the sum itself rounds up to 1. lerp must hit its end point exactly at 1. Crossed
// clamp bounds raise an error and are not swapped.
TEST(LuauMathLibrary, LuauAdditions) {
    expect_cases({
        {"return math.clamp(5, 1, 3), math.clamp(-1, 0, 1), math.clamp(0.5, 0, 1)", "3, 0, 0.5"},
        {"return pcall(math.clamp, 1, 3, 2)", "false, max must be greater than or equal to min"},
        {"return math.sign(-3), math.sign(0), math.sign(2)", "-1, 0, 1"},
        {"return math.round(2.5), math.round(-2.5), math.round(0.49999999999999994)", "3, -3, 0"},
        {"return math.lerp(0, 10, 0.25), math.lerp(1, 2, 1)", "2.5, 2"},
        {"return math.floor(-1.5), math.huge, math.pi > 3, math.mod", "-2, inf, true, nil"},
        {"return math.isnan(0/0), math.isinf(-math.huge), math.isfinite(1)", "true, true, true"},
    });
}

TEST(LuauOsAndDebugLibraries, ReducedSurface) {
    expect_cases({
        {"return type(os.clock()), type(os.time()), os.difftime(5, 3)", "number, number, 2"},
        {"return os.date('!%Y-%m-%d', 0), os.date('!*t', 0).year", "1970-01-01, 1970"},
        {"return pcall(os.date, '%Q')",
         "false, invalid argument #1 to 'date' (invalid conversion specifier '%Q')"},
        {"return os.execute, os.exit, os.getenv, os.remove, io", "nil, nil, nil, nil, nil"},
        {"local function f() local s, l = debug.info(1, 'sl') return s, l end return f()",
         "[string \"snippet\"], 1"},
        {"local function named(a, b, ...) end return debug.info(named, 'a')", "2, true"},
        {"return type(debug.traceback('x'))", "string"},
        {"return debug.getinfo, debug.sethook, debug.getupvalue, debug.getregistry",
         "nil, nil, nil, nil"},
    });
}

// Operators work by component, and == compares components, so two separately created vectors are
// equal. Component names are accepted in upper case too, and a missing z becomes 0. Floor division
// rounds down as it does for numbers: -7 // 2 gives -4. clamp limits the components separately,
// turning (5, -5, 0) into (1, 0, 0). The angle is compared within 1e-6 because rounding may keep
// it from matching pi / 2 exactly. Vectors cannot be written to, and getmetatable returns false in
// place of their metatable.
TEST(LuauVectorLibrary, ValuesArithmeticAndFunctions) {
    expect_cases({
        {"local v = vector.create(1, 2, 3) return v.x, v.Y, v.z, typeof(v), type(v)",
         "1, 2, 3, vector, vector"},
        {"return tostring(vector.create(0.1, -2, 1e22)), tostring(vector.create(1, 2))",
         "0.1, -2, 1e+22, 1, 2, 0"},
        {"local a, b = vector.create(1, 2, 3), vector.create(4, 5, 6) "
         "return tostring(a + b), tostring(b - a), tostring(a * 2), tostring(b / a), tostring(-a)",
         "5, 7, 9, 3, 3, 3, 2, 4, 6, 4, 2.5, 2, -1, -2, -3"},
        {"return tostring(vector.create(7, -7, 8) // 2), vector.create(1, 2, 3) == "
         "vector.create(1, 2, 3)",
         "3, -4, 4, true"},
        {"return vector.magnitude(vector.create(3, 4, 0)), vector.dot(vector.create(1, 2, 3), "
         "vector.one)",
         "5, 6"},
        {"return tostring(vector.cross(vector.create(1, 0, 0), vector.create(0, 1, 0))), "
         "tostring(vector.normalize(vector.create(0, 0, 5)))",
         "0, 0, 1, 0, 0, 1"},
        {"return tostring(vector.floor(vector.create(1.5, -1.5, 0))), "
         "tostring(vector.clamp(vector.create(5, -5, 0), vector.zero, vector.one)), "
         "tostring(vector.max(vector.zero, vector.create(-1, 2, 0)))",
         "1, -2, 0, 1, 0, 0, 0, 2, 0"},
        {"return math.abs(vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0)) - math.pi / "
         "2) < 1e-6",
         "true"},
        {"local v = vector.zero return pcall(function() v.x = 1 end)",
         "false, [string \"snippet\"]:1: attempt to modify a readonly vector"},
        {"return pcall(function() return vector.zero.w end)",
         "false, [string \"snippet\"]:1: attempt to index vector with 'w'"},
        {"return getmetatable(vector.zero)", "false"},
    });
}

// 9007199254740993 comes from a string because a numeric literal would already be rounded to a
// double. Addition, negation and multiplication wrap at 64 bits, but div raises an error for
// minsigned by -1 and for a zero divisor. For -7 and 2, / truncates to -3 and // rounds down to
// -4; rem follows the dividend's sign, -1, and mod the divisor's, 1. Unsigned functions read -1 as
// 2^64 - 1, so udiv by 2 gives maxsigned. A shift by 64 gives 0, whereas a rotation by 65 acts
// like one by 1. integer.add accepts no plain numbers.
TEST(LuauIntegerLibrary, SixtyFourBitValuesAndTheirOperations) {
    expect_cases({
        {"local n = integer.create(42) return n, typeof(n), type(n), integer.create(1.5), "
         "integer.create(2^63)",
         "42, integer, integer, nil, nil"},
        // Beyond 2^53, where numbers lose whole values, integers stay exact.
        {"local big = integer.fromstring('9007199254740993') "
         "return big, big + integer.create(1), integer.tonumber(big) == 2^53",
         "9007199254740993, 9007199254740994, true"},
        {"return integer.maxsigned + integer.create(1) == integer.minsigned, "
         "-integer.minsigned == integer.minsigned, integer.mul(integer.maxsigned, "
         "integer.create(2))",
         "true, true, -2"},
        {"local a, b = integer.create(-7), integer.create(2) "
         "return a / b, a // b, a % b, integer.rem(a, b), integer.mod(a, b), a < b, b <= a",
         "-3, -4, 1, -1, 1, true, false"},
        {"local minus = integer.create(-1) return integer.udiv(minus, integer.create(2)) == "
         "integer.maxsigned, integer.ult(integer.create(1), minus), integer.lt(integer.create(1), "
         "minus)",
         "true, true, false"},
        {"local i = integer.create return integer.band(i(12), i(10)), integer.bor(i(12), i(10)), "
         "integer.bxor(i(12), i(10)), integer.bnot(i(0)), integer.lshift(i(1), i(62)), "
         "integer.rshift(i(-1), i(60)), integer.arshift(i(-16), i(2)), integer.lshift(i(1), i(64))",
         "8, 14, 6, -1, 4611686018427387904, 15, -4, 0"},
        {"local i = integer.create return integer.lrotate(i(1), i(65)), integer.extract(i(255), "
         "i(4), i(4)), integer.replace(i(0), i(3), i(62), i(2)) == integer.minsigned + "
         "integer.create(2^62), integer.countlz(i(1)), integer.countrz(i(0)), "
         "integer.bswap(i(1)) == integer.lshift(i(1), i(56)), integer.btest(i(2), i(1))",
         "2, 15, true, 63, 64, true, false"},
        {"local i = integer.create return integer.clamp(i(9), i(0), i(5)), integer.max(i(1), i(7), "
         "i(3)), integer.fromstring('-ff', 16), integer.fromstring('12x'), integer.fromstring("
         "'18446744073709551615') == i(-1)",
         "5, 7, -255, nil, true"},
        {"return pcall(integer.div, integer.create(1), integer.create(0))",
         "false, division by zero"},
        {"return pcall(integer.div, integer.minsigned, integer.create(-1))",
         "false, integer overflow"},
        {"return pcall(integer.add, 1, integer.create(1))",
         "false, bad argument #1 to '?' (integer expected, got number)"},
        {"return pcall(function() integer.create(1).x = 2 end)",
         "false, [string \"snippet\"]:1: attempt to modify an integer"},
        {"return getmetatable(integer.create(1)), pcall(function() integer.extra = 1 end)",
         "false, false, [string \"snippet\"]:1: attempt to modify a readonly table"},
    });
}

// Offsets start at 0, unlike string positions. 0x01020304 is stored as 4, 3, 2, 1, so the two
// bytes at offset 2 read as 2 + 1 * 256 = 258. Values too wide for the field keep their low bits:
// 200 written as i8 reads back as 200 - 256 = -56. fill without a count runs to the end of the
// buffer, hence the final A in AxyA. copy takes the target first, and byte 0 there stays zero from
// creation. The whole access must fit, so a u32 read in three bytes fails even at offset 0.
TEST(LuauBufferLibrary, LittleEndianReadsAndBounds) {
    expect_cases({
        {"local b = buffer.create(8) buffer.writeu32(b, 0, 0x01020304) "
         "return buffer.readu8(b, 0), buffer.readu16(b, 2), buffer.len(b)",
         "4, 258, 8"},
        {"local b = buffer.create(8) buffer.writef64(b, 0, 1.5) return buffer.readf64(b, 0)",
         "1.5"},
        {"local b = buffer.create(4) buffer.writei32(b, 0, -2) return buffer.readi32(b, 0), "
         "buffer.readu32(b, 0)",
         "-2, 4294967294"},
        {"local b = buffer.create(2) buffer.writei8(b, 0, 200) return buffer.readi8(b, 0)", "-56"},
        {"local b = buffer.fromstring('hello') return buffer.readstring(b, 1, 3), "
         "buffer.tostring(b)",
         "ell, hello"},
        {"local b = buffer.create(4) buffer.fill(b, 0, 65) buffer.writestring(b, 1, 'xy') "
         "return buffer.tostring(b)",
         "AxyA"},
        {"local a, b = buffer.fromstring('abcd'), buffer.create(4) buffer.copy(b, 1, a, 0, 3) "
         "return buffer.tostring(b) == '\\0abc'",
         "true"},
        {"return pcall(buffer.readu32, buffer.create(3), 0)", "false, buffer access out of bounds"},
        {"return pcall(buffer.writeu8, buffer.create(3), -1, 0)",
         "false, buffer access out of bounds"},
        {"return pcall(buffer.readu8, buffer.create(3), 0.5)",
         "false, buffer access out of bounds"},
    });
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
