/*
 * Runs short Luau snippets against the methods of a series and compares the text of their return
 * values. Each table row goes through expect_cases, which puts the cells helper in front of the
 * snippet, so a whole series can be checked as one string with its gaps visible. The rows cover
 * element-wise methods, reductions, callbacks, refusals, smoothing and calculus. A rule shared by
 * many of them is that a result which is not a finite number becomes a gap, which a script reads
 * as nil.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/snippet_runner.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::run_snippet;

// Several return values show up in the expected text joined by a comma and a space, while the
// cells of one series are joined by a space alone.
struct SnippetCase {
    std::string source;
    std::string expected;
};

// Luau text of every sample of a series, "nil" for gaps.
std::string with_cells(const std::string& body) {
    // The loop runs to #s because a gap reads as nil, and ipairs would stop at the first one.
    return R"(
local function cells(s)
  local out = {}
  for i = 1, #s do out[i] = tostring(s[i]) end
  return table.concat(out, " ")
end
)" + body;
}

void expect_cases(const std::vector<SnippetCase>& cases) {
    // A mismatch does not stop the loop, so one run reports the failing rows together, each with
    // its snippet.
    for (const auto& c : cases)
        EXPECT_EQ(run_snippet(with_cells(c.source)), c.expected) << c.source;
}

// Scalar operands follow their own rules. A NaN limit leaves min without effect and makes
// threshold give 0 throughout, whereas max with infinity yields infinities and therefore gaps. A
// gap in the receiver stays a gap even where the other series has a value, as in max of nil and 3.
TEST(SeriesMethods, ElementWise) {
    // The 1 / z row tells +0 from -0, which print differently only through the sign of the
    // infinity. Note that fill overwrites every sample and not just the gaps: {nil, nil, 1} filled
    // with 3 reads 3 3 3, and filling with NaN turns {1, 2} into two gaps.
    expect_cases({
        {"return cells(series({-4, 9}):sqrt())", "nil 3"},
        {"return cells(series({-4, nil, 9}):abs())", "4 nil 9"},
        {"local z = series({-0.0}):abs()[1] return 1 / z", "inf"},
        {"return cells(series({2, -1}):pow('0.5'))", "1.4142135623730951 nil"},
        {"return cells(series({1, nil, 3}):threshold(2))", "0 nil 1"},
        {"return cells(series({1, 3}):threshold(0/0)), cells(series({1, 3}):threshold(-math.huge))",
         "0 0, 1 1"},
        {"return cells(series({-1, 2}):min(0)), cells(series({-1, 2}):max(math.huge))",
         "-1 0, nil nil"},
        {"return cells(series({-1, 2}):min(0/0))", "-1 2"},
        {"return cells(series({nil, 5, 1}):max(series({3, 2, 1})))", "nil 5 1"},
        {"return cells(series({-1, 2}):max(integer.create(1))), "
         "cells(series({1, 3}):threshold(integer.create(2)))",
         "1 2, 0 1"},
        {"return cells(series({-5, nil, 0.5, 7}):clamp(0, 1))", "0 nil 0.5 1"},
        {"return cells(series({-5, 7}):clamp(1, 1))", "1 1"},
        {"return cells(series({nil, nil, 1}):fill(3))", "3 3 3"},
        {"return cells(series({1, 2}):fill(0/0)), #series({1, 2}):fill(math.huge)", "nil nil, 2"},
        {"return cells(series({7, 8, 9}):time())", "0 1 2"},
    });
}

TEST(SeriesMethods, ReductionsAndEmptySeries) {
    // Gaps are left out of the count as well as the sum: (4 + 2 + 9 + 1) / 4 is 4. For the same
    // reason first gives 4, from the second position. With no value to reduce, the answer is nil
    // and not an error or a zero.
    expect_cases({
        {"local s = series({nil, 4, nil, 2, 9, nil, 1}) "
         "return s:mean(), s:minimum(), s:maximum(), s:first(), s:last()",
         "4, 1, 9, 4, 1"},
        {"local s = series({}) return s:mean(), s:minimum(), s:maximum(), s:first(), s:last()",
         "nil, nil, nil, nil, nil"},
        {"local s = series({nil, nil, 0}) * (0/0) return s:mean(), s:first(), #s:fill(3)",
         "nil, nil, 3"},
        {"local s = series({}) return #s:abs(), #s:smooth(0.5), #s:derivative(), #s:integrate(), "
         "#s:map(function(v) return v end), #s:clamp(0, 1), #s:min(s)",
         "0, 0, 0, 0, 0, 0, 0"},
    });
}

TEST(SeriesMethods, MapCallback) {
    // The callback also runs for gaps and gets the value, the 1-based index and the timestamp. The
    // first row gives 1 + 1 + 10 = 12, then 0 + 2 + 100 = 102 where value and timestamp are both
    // nil, then 3 + 3 + 30 = 36. Returning nothing or an infinity leaves a gap, numeric text is
    // converted, and an error raised inside the callback reaches the caller with its own text.
    expect_cases({
        {"local s = series({1, nil, 3}, {10, nil, 30}) "
         "return cells(s:map(function(v, i, t) return (v or 0) + i + (t or 100) end))",
         "12 102 36"},
        {"return cells(series({1, 2}):map(function() end))", "nil nil"},
        {"return cells(series({1, 2}):map(function(v) return v / 0 end))", "nil nil"},
        {"return cells(series({1, 2}):map(function(v) return tostring(v * 2) end))", "2 4"},
        {"return pcall(function() return series({1}):map(function() return {} end) end)",
         "false, Series.map: cannot convert table to number"},
        {"return pcall(function() return series({1}):map(function() error('inner', 0) end) end)",
         "false, inner"},
        {"return pcall(function() return series({1}):map(3) end)",
         "false, bad argument #1 to 'Series.map' (function expected, got number)"},
    });
}

TEST(SeriesMethods, RefusalsWithFixedTexts) {
    // Clamp bounds have to be finite and in order; equal bounds are accepted, as the element-wise
    // rows show. A length mismatch names the receiver's length first. These texts are compared
    // whole, so rewording a message in the library means changing its row here.
    expect_cases({
        {"return pcall(function() return series({1}):clamp(2, 1) end)",
         "false, clamp: invalid bounds 2..1"},
        {"return pcall(function() return series({1}):clamp(0, math.huge) end)",
         "false, clamp: invalid bounds 0..inf"},
        {"return pcall(function() return series({1}):clamp(0/0, 0.5) end)",
         "false, clamp: invalid bounds NaN..0.5"},
        {"return pcall(function() return series({1}):clamp(-math.huge, 0.25) end)",
         "false, clamp: invalid bounds -inf..0.25"},
        {"return pcall(function() return series({1}):min() end)",
         "false, expected a Series or a number, got nil"},
        {"return pcall(function() return series({1}):threshold('x') end)",
         "false, expected a Series or a number, got string"},
        {"return pcall(function() return series({1}):max(vector.create(1, 2, 3)) end)",
         "false, expected a Series or a number, got vector"},
        {"return pcall(function() return series({1}):min(buffer.create(2)) end)",
         "false, expected a Series or a number, got buffer"},
        {"return pcall(function() return series({1, 2}):max(series({1})) end)",
         "false, series length mismatch: 2 vs 1"},
        {"return pcall(function() return series({1, 2}):derivative(series({1})) end)",
         "false, Coordinate and value series must have equal lengths"},
        {"return pcall(function() return series({1, 2}):integrate(series({1, 2, 3})) end)",
         "false, Coordinate and value series must have equal lengths"},
        {"return pcall(function() return series({1}):pow() end)",
         "false, bad argument #1 to 'Series.pow' (number expected, got no value)"},
        {"return pcall(function() return series({1}):fill({}) end)",
         "false, bad argument #1 to 'Series.fill' (number expected, got table)"},
        {"return pcall(function() return series({1}):derivative(5) end)",
         "false, bad argument #1 to 'Series.derivative' (cannot convert number to Series)"},
    });
}

TEST(SeriesMethods, SmoothKeepsGapsAndClampsTheAmount) {
    // Position 2 lacks a value and position 3 lacks a timestamp, and either one is enough to leave
    // a gap in the output. The second row shows that the amount is held to 0..1: 5 smooths like 1
    // and -1 like 0, judged by exactly equal means.
    expect_cases({
        {"local s = series({1, nil, 3, 4, 5}, {0, 1, nil, 3, 4}) "
         "local out = s:smooth(0.5) return out[2], out[3], out[1] ~= nil, out[5] ~= nil",
         "nil, nil, true, true"},
        {"local v, t = {}, {} for i = 1, 200 do v[i] = math.sin(i / 7) t[i] = i / 100 end "
         "local s = series(v, t) "
         "return s:smooth(5):mean() == s:smooth(1):mean(), s:smooth(-1):mean() == "
         "s:smooth(0):mean()",
         "true, true"},
    });
}

TEST(SeriesMethods, WholeSeriesCalculus) {
    // Integration adds trapezoids, so {0, 1, 4} accumulates 0, 0.5 and 0.5 + 2.5 = 3. The
    // derivative fits a parabola at the ends too, which gives 0 and 4 there and not the plain
    // slopes 1 and 3. A long time step is still bridged by integrate, as the 0 1 100 row shows,
    // while derivative splits its run at one. A single sample has no slope but does have an area
    // of zero.
    expect_cases({
        {"local s = series({0, 1, 4}) return cells(s:derivative()), cells(s:integrate())",
         "0 2 4, 0 0.5 3"},
        {"local s = series({5}) return cells(s:derivative()), cells(s:integrate())", "nil, 0"},
        {"return cells(series({1, 1, 1}, {0, 1, 100}):integrate())", "0 1 100"},
        // A value gap stops area being bridged; the total carries on after it.
        {"return cells(series({1, 1, nil, 1, 1}):integrate())", "0 1 nil 1 2"},
        // Two runs split at the time jump, each differentiated on its own points.
        {"local s = series({0, 1, 2, 100, 102, 104}, {0, 0.1, 0.2, 5, 5.1, 5.2}) "
         "return cells(s:derivative():map(function(v) return math.round(v) end))",
         "10 10 10 20 20 20"},
        // A repeated coordinate leaves its position a gap and splits the run.
        {"local c = series({0, 1, 1, 2, 3}) "
         "return cells(series({0, 2, 2, 4, 6}):derivative(c))",
         "2 2 nil 2 2"},
        {"return cells(series({0, 10, 20}):integrate(series({0, 2, 4})))", "0 10 40"},
    });
}

TEST(SeriesMethods, DerivativeOfSineIsCosineOnA100HzGrid) {
    // The grid covers 0 to 10 s in 1001 points, so a constant 25 must integrate to 250. The loop
    // includes both end points, where the slope comes from one side. A gap in the derivative would
    // raise an error in the subtraction and so could not pass unnoticed.
    std::string source = R"(
local v, t = {}, {}
for i = 1, 1001 do t[i] = (i - 1) / 100 v[i] = math.sin(t[i]) end
local d = series(v, t):derivative()
local worst = 0
for i = 1, #d do worst = math.max(worst, math.abs(d[i] - math.cos(t[i]))) end
local speed = series(table.create(1001, 25), t)
local distance = speed:integrate()
return worst < 1e-3, math.abs(distance:last() - 250) < 1e-9
)";
    EXPECT_EQ(run_snippet(source), "true, true");
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
