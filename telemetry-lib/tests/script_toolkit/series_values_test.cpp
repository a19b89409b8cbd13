/*
 * Checks the series value itself as scripts see it: construction, indexing, arithmetic operators,
 * the wording and position of refusals, and how its memory is accounted. Snippets run through
 * run_snippet and are compared as text. Unlike a table that always adds a helper, expect_cases
 * here passes each snippet on untouched, and a row that wants to print whole series wraps itself
 * with with_cells. That keeps line numbers in error messages predictable for the rows that check
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/snippet_runner.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::run_snippet;

struct SnippetCase {
    std::string source;
    std::string expected;
};

void expect_cases(const std::vector<SnippetCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(run_snippet(c.source), c.expected) << c.source;
}

// Luau text of every sample of a series, "nil" for gaps.
constexpr const char* kCells = R"(
local function cells(s)
  local out = {}
  for i = 1, #s do out[i] = tostring(s[i]) end
  return table.concat(out, " ")
end
)";

std::string with_cells(const std::string& body) {
    return std::string(kCells) + body;
}

TEST(SeriesValues, ConstructionLengthTextAndIndexing) {
    // NaN and both infinities are stored as gaps but still count towards the length, hence len=4
    // with gaps=3. Without timestamps the times are 0, 1, 2, so the third is 2. An index that is
    // fractional, out of range or of another type reads as nil and does not raise, while 1.0
    // counts as 1. Method names are looked up through the same indexing, and an unknown name also
    // gives nil.
    expect_cases({
        {"local s = series({}) return #s, tostring(s), s[1], tostring(s + s)",
         "0, Series(len=0, gaps=0), nil, Series(len=0, gaps=0)"},
        {"local s = series({1, nil, 3}) return #s, s[2], tostring(s), s:time()[3]",
         "3, nil, Series(len=3, gaps=1), 2"},
        {"local s = series({0/0, math.huge, -math.huge, 4}) return tostring(s), s[4]",
         "Series(len=4, gaps=3), 4"},
        {"local s = series({'2', 3}) return s[1] + s[2]", "5"},
        {"local s = series({1, 2}, {nil, 0/0}) return #s, s:time():first()", "2, nil"},
        {"local s = series({5, 6}) return s[1.5], s[0], s[-1], s[3], s[1.0], s.nothing, s[{}]",
         "nil, nil, nil, nil, 5, nil, nil"},
        {"local s = series({5, 6}) return typeof(s.mean), s:mean()", "function, 5.5"},
    });
}

TEST(SeriesValues, ConstructionRefusals) {
    // Numeric text is accepted as an element, but a boolean is refused, and the message names the
    // element's position. Under pcall the refusal arrives as false plus the message; the first row
    // leaves it uncaught and so shows how run_snippet reports it.
    expect_cases({
        {"return series({1, 2}, {1, 2, 3})", "runtime error: series: 2 values but 3 timestamps"},
        {"return pcall(series, 5)",
         "false, bad argument #1 to 'series' (table expected, got number)"},
        {"return pcall(series, {}, 'x')",
         "false, bad argument #2 to 'series' (table expected, got string)"},
        {"return pcall(series, {true})",
         "false, bad argument #1 to 'series' (element 1: cannot convert boolean to number)"},
    });
}

// A refusal of Series or calculus names the script line that caused it, as
// the other library refusals do; one raised through the library's own code
// names the script's line too.
TEST(SeriesValues, RefusalsCarryTheScriptLine) {
    // The line number appears twice, once from the report around the error and once in the
    // message's own position, and both have to agree.
    const std::string prefix = "runtime error (line 3): [string \"snippet\"]:3: ";
    const std::vector<SnippetCase> cases = {
        {"series({1, 2}) + series({1})", "series length mismatch: 2 vs 1"},
        {"series({1, 2}):max(series({1}))", "series length mismatch: 2 vs 1"},
        {"series({1, 2}, {1})", "series: 2 values but 1 timestamps"},
        {"series({1}):clamp(2, 1)", "clamp: invalid bounds 2..1"},
        {"series({1}):map(function() return {} end)", "Series.map: cannot convert table to number"},
        {"calculus.derivative('Time')", "Axis must be time, distance_traveled, or track_distance"},
        {"calculus.integral():push({dt = 1}, 1)", "field 'time': cannot convert nil to number"},
    };
    for (const auto& c : cases) {
        std::string source = "local a = 1\nlocal b = 2\nlocal x = " + c.source + "\nreturn x";
        EXPECT_EQ(run_snippet(source), prefix + c.expected) << c.source;
    }
}

TEST(SeriesValues, ArithmeticWithGaps) {
    // A gap on either side makes the result a gap, and so do division by zero, a NaN power and an
    // overflow such as 1e308 * 10. The remainder takes the sign of the divisor, so -5 % 3 is 1.
    // Subtraction is tested both ways round to catch swapped operands. The last row shows that the
    // timestamps come from the left operand: 0 1 and not 7 8.
    expect_cases({
        {with_cells("return cells(series({1, nil, 3}) + series({nil, 20, 30}))"), "nil nil 33"},
        {with_cells("return cells(series({1, 2}) / 0)"), "nil nil"},
        {with_cells("return cells(series({-1}) ^ 0.5)"), "nil"},
        {with_cells("return cells(series({5, -5}) % 3)"), "2 1"},
        {with_cells("return cells(10 - series({1, 2}))"), "9 8"},
        {with_cells("return cells(series({1, 2}) - 10)"), "-9 -8"},
        {with_cells("return cells(2 * series({nil, 1}))"), "nil 2"},
        {with_cells("return cells(-series({1, nil, -3}))"), "-1 nil 3"},
        {with_cells("return cells(series({1e308}) * 10)"), "nil"},
        {with_cells("local a = series({1, 2}, {0, 1}) local b = series({3, 4}, {7, 8}) "
                    "return cells((a + b):time())"),
         "0 1"},
    });
}

TEST(SeriesValues, ArithmeticRefusals) {
    // Lengths are named left operand first. The vector is tried on both sides because it has
    // arithmetic of its own, and a series must be refused with the same text either way.
    expect_cases({
        {"return series({1, 2, 3}) + series({1, 2})",
         "runtime error (line 1): [string \"snippet\"]:1: series length mismatch: 3 vs 2"},
        {"return pcall(function() return series({1}) + 'x' end)",
         "false, [string \"snippet\"]:1: expected a Series or a number, got string"},
        {"return pcall(function() return series({1}) + nil end)",
         "false, [string \"snippet\"]:1: expected a Series or a number, got nil"},
        {"return pcall(function() return series({1}) + {} end)",
         "false, [string \"snippet\"]:1: expected a Series or a number, got table"},
        {"return pcall(function() return series({1}) + vector.create(1, 2, 3) end)",
         "false, [string \"snippet\"]:1: expected a Series or a number, got vector"},
        {"return pcall(function() return vector.create(1, 2, 3) * series({1}) end)",
         "false, [string \"snippet\"]:1: expected a Series or a number, got vector"},
        {"return pcall(function() return series({1}) - buffer.create(1) end)",
         "false, [string \"snippet\"]:1: expected a Series or a number, got buffer"},
    });
}

// An integer is a number operand on either side, whichever metamethod the VM
// reaches first.
TEST(SeriesValues, IntegerOperandsCountAsTheirFloat) {
    // The operators that are not commutative matter most here, since swapped operands would show:
    // 10 - {1, 2} is 9 8, 7 % 4 is 3 and 2 ^ 3 is 8. The last row makes sure that plain integer
    // arithmetic still yields an integer.
    expect_cases({
        {with_cells("return cells(series({1, nil, 3}) + integer.create(4))"), "5 nil 7"},
        {with_cells("return cells(integer.create(10) - series({1, 2}))"), "9 8"},
        {with_cells("return cells(integer.create(3) * series({2}))"), "6"},
        {with_cells("return cells(integer.create(7) % series({4}))"), "3"},
        {with_cells("return cells(integer.create(2) ^ series({3}))"), "8"},
        {with_cells("return cells(series({1}) / integer.create(4))"), "0.25"},
        {"return typeof(integer.create(2) + integer.create(3))", "integer"},
    });
}

TEST(SeriesValues, CellsCountAgainstTheMemoryLimit) {
    // At eight bytes a value, one series of 100000 samples takes about 800 kB, so a hundred kept
    // results need some 80 MB and must hit the 16 MiB limit. If cells were left out of the count,
    // the first snippet would succeed.
    ScriptLimits limits{16ull * 1024 * 1024, std::chrono::seconds(5)};
    std::string kept = run_snippet(R"(
local s = series(table.create(100000, 1))
local keep = {}
for i = 1, 100 do keep[i] = s + i end
return #keep)",
                                   limits);
    // Just the key phrase is searched for, so the text around it is free to change.
    EXPECT_NE(kept.find("not enough memory"), std::string::npos) << kept;
    // Results nobody keeps are collected, so the same work without keeping them fits.
    std::string dropped = run_snippet(R"(
local s = series(table.create(100000, 1))
local total = 0
for i = 1, 100 do total += (s + i)[1] end
return total)",
                                      limits);
    // The first cell of s + i is 1 + i, and summed over 1 to 100 that is 100 + 5050.
    EXPECT_EQ(dropped, "5150");
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
