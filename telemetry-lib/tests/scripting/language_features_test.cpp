// Luau language features as the engine runs them: each table pairs a snippet
// with the text of what it returns (rendered by Luau's tostring).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snippet_runner.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::run_snippet;

struct Case {
    // Plain pointers suffice because string literals live for the whole run. Text built at run
    // time, as in the operator-chain test below, needs an owning std::string instead.
    const char* source;
    // Results are joined by ", ", so "3, -4" stands for two values. A snippet that returns nothing
    // gives empty text, while a returned nil gives "nil".
    const char* expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // EXPECT_EQ does not end the test, so later cases still run after a mismatch. The streamed
        // source tells which snippet failed, since the line number is the same for the whole
        // table.
        EXPECT_EQ(run_snippet(c.source), c.expected) << c.source;
    }
}

// The counter n in the key() and obj() cases catches double evaluation: rewriting t[key()] += 5 as
// t[key()] = t[key()] + 5 would leave n at 2. The first case runs 1, 3, 2, 12, 3.
TEST(LuauLanguage, CompoundAssignmentEvaluatesItsTargetOnce) {
    expect_cases({
        {"local x = 1 x += 2 x -= 1 x *= 6 x /= 4 return x", "3"},
        {"local x = 7 x //= 2 local y = -7 y //= 2 return x, y", "3, -4"},
        {"local x = 7 x %= 3 x ^= 3 return x", "1"},
        {"local s = 'a' s ..= 1 s ..= 0.5 return s", "a10.5"},
        {"local n = 0 local t = {0} local function key() n += 1 return 1 end "
         "t[key()] += 5 return t[1], n",
         "5, 1"},
        {"local n = 0 local t = {v = 1} local function obj() n += 1 return t end "
         "obj().v += 1 return t.v, n",
         "2, 1"},
        {"g = 1 g += 1 return g", "2"},
    });
}

// In a repeat loop, continue must still reach the until test: with i == 2 skipped, 1 + 3 + 4 gives
// 8. The local y declared after continue matters too, because until can see y and a plain Lua goto
// may not jump into a local's scope. In the nested loops, continue affects the inner one alone, so
// j == 2 drops 12, 22 and 32.
TEST(LuauLanguage, ContinueSkipsToTheNextIteration) {
    expect_cases({
        {"local s = 0 for i = 1, 10 do if i % 2 == 0 then continue end s += i end return s", "25"},
        {"local s = 0 local i = 0 while i < 5 do i += 1 if i == 3 then continue end s += i end "
         "return s",
         "12"},
        {"local i = 0 repeat i += 1 if i < 3 then continue end local y = i "
         "until (function(y) return y end)(i == 3) return i",
         "3"},
        {"local s, i = 0, 0 repeat i += 1 if i == 2 then continue end local y = i s += y "
         "until i >= 4 return s",
         "8"},
        {"local s = 0 for _, v in {1, 2, 3} do if v == 2 then continue end "
         "local c = v s += c end return s",
         "4"},
        {"local out = {} for i = 1, 3 do for j = 1, 3 do if j == 2 then continue end "
         "out[#out + 1] = i * 10 + j end end return table.concat(out, ',')",
         "11,13,21,23,31,33"},
        // `continue` stays an ordinary name where it is not a statement.
        {"local continue = 1 continue += 1 local t = {continue = continue} return t.continue", "2"},
        {"local function continue() return 'called' end return continue()", "called"},
    });
}

// An initializer is evaluated before its own local exists, so local x = if x == 1 then x + 1 else
// 0 reads the outer x and gives 2. In the table constructor the comma ends the if expression,
// leaving two elements. f(7, 8) gives just 7 because parentheses cut ... to one value.
TEST(LuauLanguage, IfExpressionsEvaluateOnlyTheChosenBranch) {
    expect_cases({
        {"local x = 5 local v = if x > 3 then 'big' else 'small' return v", "big"},
        {"local v = if false then 1 elseif nil then 2 else 3 return v", "3"},
        // a false or nil branch value is kept (no `c and a or b`)
        {"local v = if true then false else true return v", "false"},
        {"local v = if true then nil else 1 return v", "nil"},
        {"local calls = 0 local function f() calls += 1 return calls end "
         "local v = if true then 1 else f() return v, calls",
         "1, 0"},
        {"local t = {if true then false else 1, 2} return t[1], t[2]", "false, 2"},
        {"local function pick(c) return if c then 'yes' else 'no' end return pick(1), pick(nil)",
         "yes, no"},
        {"local x = 1 local x = if x == 1 then x + 1 else 0 return x", "2"},
        // A function in the branch sees the earlier x, unless its own parameter hides it.
        {"local x = 5 do local x = if true then function() return x end else nil return x() end",
         "5"},
        {"local x = if true then function(x) return x end else nil return x(4)", "4"},
        {"local function f(...) return (if select('#', ...) > 1 then ... else 'none') end "
         "return f(7, 8), f()",
         "7, none"},
        {"return (if 1 then 'a' else 'b') .. 'c'", "ac"},
    });
}

// The doubled backslash is for C++; Luau receives \{ and prints a literal brace. In `{ {t[1]} }`
// the inner braces build a table, whose text varies between runs, so the case checks just that a
// string results.
TEST(LuauLanguage, InterpolatedStringsUseLuauText) {
    expect_cases({
        {"local x = 1.5 return `x = {x}`", "x = 1.5"},
        {"return `{1e22} {0.1 + 0.2} {2^53}`", "1e+22 0.30000000000000004 9007199254740992"},
        {"return `a\\{b\\}c`", "a{b}c"},
        {"local t = {1} return `{ {t[1]} }` ~= nil", "true"},
        {"return `{nil} {true} {'s'}`", "nil true s"},
        {"return `plain`", "plain"},
        {"local t = setmetatable({}, {__tostring = function() return 'T' end}) return `<{t}>`",
         "<T>"},
    });
}

// Concatenation groups from the right, which decides what __concat receives. In 1 .. 'a' .. t the
// metamethod sees 'a' and t, and 1 is prefixed afterwards; in t .. 1 .. 2 the numbers first join
// into "12", so it sees a table and a string.
TEST(LuauLanguage, ConcatenationOfNumbersUsesLuauNumberText) {
    expect_cases({
        {"return 1 .. ''", "1"},
        {"return 0.1 .. '|' .. 1e100 .. '|' .. -0", "0.1|1e+100|-0"},
        {"return 1/3 .. ''", "0.3333333333333333"},
        {"local t = setmetatable({}, {__concat = function(a, b) return 'T' .. typeof(a) .. "
         "typeof(b) end}) "
         "return 1 .. 'a' .. t, t .. 1 .. 2",
         "1Tstringtable, Ttablestring"},
        {"return 'a' .. 1 .. 'b' .. 2.5 .. 'c'", "a1b2.5c"},
    });
}

TEST(LuauLanguage, LongOperatorChainsStayWithinTheVmNestingLimit) {
    std::string concat = "local a = 'x' return #(a";
    // The prefix already holds one operand, so starting at 1 gives 150 in total. Since .. groups
    // from the right, a direct nesting would be 149 levels deep.
    for (int i = 1; i < 150; ++i)
        concat += " .. a";
    // The closing parenthesis completes #(...). With a one-character operand, the length counts
    // the operands, so a lost or repeated one changes the result.
    EXPECT_EQ(run_snippet(concat + ")"), "150");
    std::string sum = "local a = 1 return a";
    // Addition groups from the left, so a long chain nests on its left side. Adding 1 three
    // thousand times makes the sum equal the number of operands.
    for (int i = 1; i < 3000; ++i)
        sum += " + a";
    EXPECT_EQ(run_snippet(sum), "3000");
    // Grouping must survive: 2 ^ (3 ^ 2) is 512, -(2 ^ 2) is -4 and (10 - 2) - 3 is 5. In 1 - -1
    // the space matters, because two adjacent minus signs would start a comment.
    EXPECT_EQ(
        run_snippet("return 2 ^ 3 ^ 2, -2 ^ 2, not nil == true, 1 - -1, (1 + 2) * 3, 10 - 2 - 3"),
        "512, -4, true, 2, 9, 5");
}

// Key order is unspecified for tables such as {a = 1, b = 2}, so the cases sum values instead of
// listing them. With __iter, the loop uses the function, state and start value it returns:
// ipairs({7, 8}) sums to 15 although t itself is empty.
TEST(LuauLanguage, GeneralizedIterationSeesThroughFrozenTablesAndIter) {
    expect_cases({
        {"local s = 0 for _, v in {1, 2, 3} do s += v end return s", "6"},
        {"local n = 0 for k, v in {a = 1, b = 2} do n += v end return n", "3"},
        {"local t = table.freeze({4, 5}) local s = 0 for _, v in t do s += v end return s", "9"},
        {"local t = table.freeze({a = 1}) local n = 0 for k in pairs(t) do n += 1 end return n",
         "1"},
        {"local t = setmetatable({}, {__iter = function() return ipairs({7, 8}) end}) "
         "local s = 0 for _, v in t do s += v end return s",
         "15"},
        {"local s = 0 for i, v in ipairs({1, 2}) do s += i * v end return s", "5"},
        {"local s = 0 for k, v in next, {3, 4} do s += v end return s", "7"},
    });
}

TEST(LuauLanguage, LengthSeesThroughFrozenTables) {
    expect_cases({
        {"return #table.freeze({1, 2, 3}), #'abc', #{}", "3, 3, 0"},
        {"local t = setmetatable({}, {__len = function() return 42 end}) return #t", "42"},
    });
}

// Rounding goes toward negative infinity, not zero: -7 // 2 is floor(-3.5), or -4. Division by
// zero yields inf and raises no error.
TEST(LuauLanguage, FloorDivisionRoundsDown) {
    expect_cases({
        {"return 7 // 2, -7 // 2, 7.5 // 2, 1 // 0", "3, -4, 3, inf"},
        {"local v = setmetatable({}, {__idiv = function() return 'mm' end}) return v // 1", "mm"},
    });
}

// Underscores are dropped even right after the prefix, so 0x_FF_FF reads as 0xFFFF, 65535. A
// literal too large for a double, 1e999, becomes inf.
TEST(LuauLanguage, NumberLiterals) {
    expect_cases({
        {"return 0b1010, 0B11, 0xff, 0XFF, 1_000_000, 0x_FF_FF, 0b_1_0",
         "10, 3, 255, 255, 1000000, 65535, 2"},
        {"return 1e3, 1.5e-3, .5, 3., 1e999", "1000, 0.0015, 0.5, 3, inf"},
    });
}

// Array is never declared, yet the snippet runs, as types are not checked. In Array<number>= {}
// the closing > touches the =, so a lexer that reads >= as one token must split it.
TEST(LuauLanguage, TypesAreParsedAndDropped) {
    expect_cases({
        {"type Point = {x: number, y: number} local p: Point = {x = 1, y = 2} return p.x + p.y",
         "3"},
        {"export type F<T...> = (T...) -> (boolean, string?) return 1", "1"},
        {"local function f<T>(x: T, ...: number): (T, ...number) return x, ... end return f(1, 2)",
         "1, 2"},
        {"local x = (5 :: any) :: number return x + 1", "6"},
        {"type T = {read a: number, write b: string, [string]: boolean} return 'ok'", "ok"},
        {"type U = | 'a' | 'b' type G<T = number, U... = ...string> = {T} return 'ok'", "ok"},
        {"local f: (number, string?) -> () = function() end return typeof(f)", "function"},
        {"local t: {[number]: {x: typeof(math.pi)}} = {} return #t", "0"},
        {"local a: Array<number>= {} return #a", "0"},
        {"type function Same(t) return t end return 'ok'", "ok"},
        // `type` stays an ordinary name
        {"local type = 'x' return type", "x"},
        {"return type(1)", "number"},
    });
}

TEST(LuauLanguage, AttributesAreAccepted) {
    expect_cases({
        {"@native local function f() return 1 end return f()", "1"},
        {"@checked function g() return 2 end return g()", "2"},
        {"@[deprecated] local function h() return 3 end return h()", "3"},
    });
}

// goto is a keyword in LuaJIT but a plain name in Luau. Renaming must stop at variables: a field
// keeps its key, so t.goto += 1 has to be visible through t['goto'].
TEST(LuauLanguage, IdentifiersThatCollideWithTheRuntimeAreRenamed) {
    expect_cases({
        {"local goto = 3 return goto", "3"},
        {"local __k_c = 10 for i = 1, 3 do __k_c += i end return __k_c", "16"},
        {"local __k_h = 'mine' return __k_h", "mine"},
        {"local t = {goto = 1} t.goto += 1 return t.goto, t['goto']", "2, 2"},
        {"local t = {} function t.goto() return 'g' end return t.goto()", "g"},
        {"local o = {v = 5} function o:goto() return self.v end return o:goto()", "5"},
    });
}

// The chunk itself receives no arguments, hence the empty result of return ... and the length 0 of
// {...}. select('#', ...) counts a nil in the middle, giving 3. The loop from 10 by -3 adds 10, 7,
// 4 and 1.
TEST(LuauLanguage, FunctionsAndScopes) {
    expect_cases({
        {"local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end "
         "return fact(10)",
         "3628800"},
        {"local o = {n = 2} function o:double() return self.n * 2 end return o:double()", "4"},
        {"local a = {b = {}} function a.b.c(x) return x end return a.b.c(9)", "9"},
        {"local function v(...) return select('#', ...) end return v(1, nil, 3)", "3"},
        {"return ...", ""},
        {"local t = {...} return #t", "0"},
        {"local f = function(a, b) return b, a end return f(1, 2)", "2, 1"},
        {"do local x = 1 end return x", "nil"},
        {"local a, b, c = (function() return 1, 2, 3 end)() return a + b + c", "6"},
        {"local s = 0 for i = 10, 1, -3 do s += i end return s", "22"},
        {"return ('x'):rep(3), #'abc'", "xxx, 3"},
    });
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
