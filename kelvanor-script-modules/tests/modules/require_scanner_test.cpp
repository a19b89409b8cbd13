/*
 * Checks two functions on fixed Luau snippets: the scanner that collects the paths of literal
 * require calls, and the long-bracket skipper. The scan cases run through one table, and each
 * failure prints the source it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvanor-script-modules/require_scanner.hpp"

namespace kelvanor::script_modules {
namespace {

using Paths = std::vector<std::string>;

// `expected` is ordered by first appearance and holds a repeated path once: requiring x, y, x
// gives {x, y}.
struct ScanCase {
    std::string source;
    Paths expected;
};

TEST(RequireScanner, FindsLiteralCallsOnly) {
    const ScanCase cases[] = {
        {R"(local a = require("lib/a.luau"))", {"lib/a.luau"}},
        {"local a = require 'lib/b'", {"lib/b"}},
        {"local a = require [==[lib/c]==] local d = require([[lib/d]])", {"lib/c", "lib/d"}},
        {R"(require("x") require('y') require("x"))", {"x", "y"}},
        {R"(require --[[ note ]] ( -- line
             "z" --[=[ more ]=] ))",
         {"z"}},
        {R"(m.require("a") m:require("b") m. --c
             require("c"))",
         {}},
        {R"(local s = "x" ..require("a"))", {}},
        {R"(require("a" .. b) require("a", 2) require(name) require("a\\b"))", {}},
        {"local s = 'require(\"a\")' local t = `require(\"b\")` local u = [[require('c')]]", {}},
        {"-- require('a')\n--[[ require('b') ]] require('c')", {"c"}},
        {"local s = \"unclosed\nrequire('after')", {"after"}},
        {"--[[ never closed require('a')", {}},
        {"local s = `spans\nlines require('a')", {}},
        {"return 1 + 2", {}},
        {"", {}},
        {"require\n-- trailing comment", {}},
        {"require([[never closed", {}},
        {"local x = a[b[c]] require('d')", {"d"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan_require_paths(c.source), c.expected) << c.source;
}

// The result is the index just past the closing bracket, and the levels must match: in the second
// string `]=]` does not end `[==[`, so the end is 9 + 4 = 13. An opener that is incomplete passes
// one character, and an unclosed one runs to the end of the text.
TEST(RequireScanner, SkipsLongBrackets) {
    EXPECT_EQ(skip_long_bracket("[[ab]]x", 0), 6u);
    EXPECT_EQ(skip_long_bracket("[==[a]=]b]==]x", 0), 13u);
    EXPECT_EQ(skip_long_bracket("[=x", 0), 1u);
    EXPECT_EQ(skip_long_bracket("[[open", 0), 6u);
}

}  // namespace
}  // namespace kelvanor::script_modules
