// The front end's refusals and the line discipline of the lowered text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "snippet_runner.hpp"
#include "telemetry-lib/scripting/luau/lowering.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

struct ErrorCase {
    const char* source;
    const char* expected;  // the compiler's text, ":LINE: message"
};

TEST(LuauSyntaxErrors, ReadLikeLuauWithTheUsersLines) {
    const std::vector<ErrorCase> cases = {
        {"local x = 1\n\nif x then\n  print(x)\n",
         ":5: Expected 'end' (to close 'if' at line 3), got <eof>"},
        {"if x then print(x)", ":1: Expected 'end' (to close 'if' at column 1), got <eof>"},
        {"while true do\n", ":2: Expected 'end' (to close 'do' at line 1), got <eof>"},
        {"local function f()\n  return 1\n",
         ":3: Expected 'end' (to close 'function' at line 1), got <eof>"},
        {"repeat\nx = 1\n", ":3: Expected 'until' (to close 'repeat' at line 1), got <eof>"},
        {"local t = {1, 2\nreturn t", ":2: Expected '}' (to close '{' at line 1), got 'return'"},
        {"f(1, 2", ":1: Expected ')' (to close '(' at column 2), got <eof>"},
        {"local = 1", ":1: Expected identifier, got '='"},
        {"x", ":1: Incomplete statement: expected assignment or a function call"},
        {"return 1 +", ":1: Expected identifier when parsing expression, got <eof>"},
        {"local s = 'abc", ":1: Unfinished string"},
        {"local s = \"a\nb\"", ":1: Unfinished string"},
        {"local n = 0x1G", ":1: Malformed number"},
        {"local n = 1e", ":1: Malformed number"},
        {"local s = '\\q'", ":1: Invalid escape sequence"},
        {"break", ":1: break statement must be inside a loop"},
        {"local function f() continue end", ":1: continue statement must be inside a loop"},
        {"local v = if x then 1",
         ":1: Expected 'else' when parsing if-then-else expression, got <eof>"},
        {"local s = `a{}`", ":1: Malformed interpolated string, expected expression inside '{}'"},
        {"local i = 0 repeat i += 1 if i > 1 then continue end local y = i until y",
         ":1: Local y used in the repeat..until condition is undefined because continue "
         "statement on line 1 jumps over it"},
        {"local i = 0 repeat i += 1 if i > 1 then continue end local y = i\n"
         "until (function() return y end)()",
         ":2: Local y used in the repeat..until condition is undefined because continue "
         "statement on line 1 jumps over it"},
        {"local s = `a{{1}}`",
         ":1: Double braces are not permitted within interpolated strings; did you mean '\\{'?"},
        {"return 1\nlocal x = 2", ":2: Expected <eof>, got 'local'"},
        {"local f = g\n(h)()",
         ":2: Ambiguous syntax: this looks like an argument list for a function call, but could "
         "also be a start of new statement; use ';' to separate statements"},
        {"--[[ open comment", ":1: Unfinished long comment"},
        {"local function f()\n  return ...\nend",
         ":2: Cannot use '...' outside of a vararg function"},
        {"local x: = 1", ":1: Expected type when parsing type annotation, got '='"},
        {"local s = \"\x1bLua\"\n\x1b", ":2: Unexpected character '<27>'"},
    };
    for (const auto& c : cases) {
        // Only the lowering step runs, without an engine, so `text()` has no "compile error" in
        // front as `fmt()` would.
        auto lowered = luau::lower_luau_source(c.source);
        ASSERT_FALSE(lowered.has_value()) << c.source;
        EXPECT_EQ(lowered.error().text(), c.expected) << c.source;
    }
}

std::string repeated(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Long operator and suffix chains are loops in the parser but nest the tree
// as deeply as parentheses do.
TEST(LuauSyntaxErrors, DeepNestingIsRefusedNotOverflowed) {
    // Parentheses are refused at 5000 already, a length that chains of `-` and `.b` still pass in
    // the next test, so the chains here are twenty times longer.
    const int n = 100000;
    const std::vector<std::string> sources = {
        "return " + repeated("(", 5000) + "1" + repeated(")", 5000),
        "return a" + repeated(" + a", n),
        "return a" + repeated(" and a", n),
        "return a" + repeated(" < a", n),
        "return a" + repeated(" // a", n),
        "return a" + repeated(".b", n),
        "return a" + repeated("[1]", n),
        "return f" + repeated("()", n),
        "return a" + repeated(":m()", n),
        "return f" + repeated("'s'", n),
        "a" + repeated(".b", n) + " = 1",
    };
    for (const std::string& source : sources) {
        auto lowered = luau::lower_luau_source(source);
        ASSERT_FALSE(lowered.has_value()) << source.substr(0, 20);
        // Only the shared part of the message is checked, so the wording around it may vary. The
        // failure output shows the first 20 characters of the source, because a whole one can run
        // to hundreds of thousands.
        EXPECT_NE(lowered.error().message.find("recursion depth"), std::string::npos)
            << source.substr(0, 20);
    }
}

TEST(LuauSyntaxErrors, LongChainsBelowTheLimitAreAccepted) {
    // Taking 1 away 5000 times from 1 gives -4999, which also shows that the chain is evaluated
    // from the left.
    EXPECT_EQ(testing::run_snippet("local a = 1 return a" + repeated(" - a", 5000)), "-4999");
    EXPECT_EQ(testing::run_snippet("local a = 1 return 9" + repeated(" // a", 50)), "9");
    // Floor division has the precedence of `*` and groups from the left: 100 // 3 is 33, 33 // 2
    // is 16, 7 // 2 * 3 is 9, and 16 + 9 - 1 is 24. It rounds down and not towards zero, so -7 //
    // 2 is -4.
    EXPECT_EQ(testing::run_snippet("return 100 // 3 // 2 + 7 // 2 * 3 - 1, -7 // 2"), "24, -4");
    // `t.b` refers to `t` itself, so a chain of any length ends at the same table and the
    // comparison holds.
    EXPECT_EQ(
        testing::run_snippet("local t = {} t.b = t return t" + repeated(".b", 5000) + " == t"),
        "true");
}

// Runtime errors take their line from the lowered text, so a statement that moved to another line
// there would make them point at the wrong place in the user's script.
TEST(LuauLowering, KeepsEveryStatementOnItsSourceLine) {
    const char* source =
        "local total = 0\n"
        "for i = 1, 3 do\n"
        "  total += i\n"
        "end\n"
        "local label = if total > 3\n"
        "  then `big {total}`\n"
        "  else 'small'\n"
        "return label\n";
    auto lowered = luau::lower_luau_source(source);
    ASSERT_TRUE(lowered.has_value());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison is `<=` so that the piece after a final newline counts as a line too, even
    // when it is empty. When no newline is left, `start` becomes one more than the size and the
    // loop ends.
    while (start <= lowered->size()) {
        std::size_t end = lowered->find('\n', start);
        if (end == std::string::npos)
            end = lowered->size();
        lines.push_back(lowered->substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 8u);
    EXPECT_NE(lines[2].find("total ="), std::string::npos);
    EXPECT_NE(lines[5].find("big"), std::string::npos);
    EXPECT_NE(lines[6].find("small"), std::string::npos);
    EXPECT_NE(lines[7].find("return"), std::string::npos);
}

TEST(LuauLowering, RuntimeErrorsNameTheUsersLine) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"local a = 1\n\nlocal t = {\n  x = 1,\n}\nreturn t.y.z\n",
         "runtime error (line 6): [string \"snippet\"]:6: attempt to index field 'y' (a nil "
         "value)"},
        {"local t = nil\nreturn #t",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to get length of a nil value"},
        {"local t = nil\nreturn 1 // t",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to perform arithmetic (idiv) on "
         "number and nil"},
        {"local t = nil\nreturn 'a' .. t",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to concatenate string with nil"},
        {"local x = {}\nx ..= 1",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to concatenate table with "
         "number"},
        {"return #buffer.create(2)",
         "runtime error (line 1): [string \"snippet\"]:1: attempt to get length of a buffer value"},
        {"local s = `a\n`", "compile error (line 1): :1: Unfinished string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::run_snippet(c.source), c.expected) << c.source;
    EXPECT_EQ(testing::run_snippet("local x = 1\nx += nil\n").substr(0, 23),
              "runtime error (line 2):");
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
