/*
 * Tests calculus that is fed one sample at a time, both through the script handles from
 * calculus.integral and calculus.derivative and directly through the C++ kernels beneath them. An
 * integral answers each push at once, while a derivative holds points back until a later sample or
 * a flush settles their slope. The script rows deal with gaps, lap changes, axes and refusals; the
 * kernel tests compare against closed forms and check which points come out of which call. The
 * last test covers the unit text of a result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scripting/snippet_runner.hpp"
#include "telemetry-lib/scripting/calculus/calculus_unit.hpp"
#include "telemetry-lib/scripting/calculus/derivative_window.hpp"
#include "telemetry-lib/scripting/calculus/integral_step.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::run_snippet;

// Renders the points that push/flush return as "t:v" joined by spaces.
std::string with_points(const std::string& body) {
    return R"(
local function points(list)
  local out = {}
  for i, p in ipairs(list) do out[i] = tostring(p.timestamp) .. ":" .. tostring(p.value) end
  return table.concat(out, " ")
end
)" + body;
}

struct SnippetCase {
    std::string source;
    std::string expected;
};

// Each snippet gets the points helper in front, and a mismatch is reported with the snippet alone.
void expect_cases(const std::vector<SnippetCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(run_snippet(with_points(c.source)), c.expected) << c.source;
}

// The scope decides what a new lap does to the total. By default an unverified lap change starts
// again at 0, whereas the outing scope keeps the total and merely adds no area for the crossing,
// so it stays at 1. A flush returns no points for an integral, but it does end the run: the next
// push starts from 0.
TEST(StreamingCalculus, Integrals) {
    // For the verified boundary the value rises from 1 at 9 s to 3 at 11 s, so it is 2 at the lap
    // start of 10 s. The part after it is (2 + 3) / 2 * 1 = 2.5, and the second before it does not
    // count towards the new lap.
    expect_cases({
        {"local h = calculus.integral() local out = {} "
         "for t = 0, 2 do out[#out + 1] = points(h:push({time = t, dt = 1, lap = 1}, 2)) end "
         "return table.concat(out, ' ')",
         "0:0 1:2 2:4"},
        {"local h = calculus.integral() return points(h:push({time = 0, dt = 1}, nil))", "0:nil"},
        // The first sample after a gap has no dt: no area, but the outing total stays.
        {"local h = calculus.integral('time', 'outing') h:push({time = 0, dt = 1}, 1) "
         "h:push({time = 1, dt = 1}, 1) return points(h:push({time = 5}, 1)), "
         "points(h:push({time = 6, dt = 1}, 1))",
         "5:1, 6:2"},
        // A verified lap boundary takes the part of the crossing after the lap start.
        {"local h = calculus.integral() h:push({time = 9, dt = 1, lap = 1}, 1) "
         "return points(h:push({time = 11, dt = 2, lap = 2, lap_start_time = 10, "
         "lap_boundary_verified = true}, 3))",
         "11:2.5"},
        {"local h = calculus.integral() h:push({time = 9, dt = 1, lap = 1}, 1) "
         "return points(h:push({time = 11, dt = 2, lap = 2, lap_start_time = 10}, 3))",
         "11:0"},
        {"local h = calculus.integral('time', 'outing') h:push({time = 0, dt = 1, lap = 1}, 1) "
         "h:push({time = 1, dt = 1, lap = 1}, 1) "
         "return points(h:push({time = 2, dt = 1, lap = 2}, 1))",
         "2:1"},
        {"local h = calculus.integral() h:push({time = 0, dt = 1}, 1) "
         "return points(h:flush()), points(h:push({time = 1, dt = 1}, 1)), h:reset()",
         ", 1:0"},
    });
}

// The first two pushes return nothing, because the slope at the start needs a third point. That
// push releases the points at 0 and 1, and the flush releases the last one. With two points both
// get the plain slope, and a lone point gets nil.
TEST(StreamingCalculus, Derivatives) {
    // Points carry the sample's time even when the axis is a distance. In the track row the
    // coordinates become 4980, 4990 and 5005, so the last slope is 15 / 15 = 1; read without
    // unwrapping, the coordinate would fall back to 5. Rounding to six decimals keeps
    // floating-point noise out of the compared text.
    expect_cases({
        {"local h = calculus.derivative() "
         "local a = points(h:push({time = 0, dt = 1}, 0)) "
         "local b = points(h:push({time = 1, dt = 1}, 1)) "
         "local c = points(h:push({time = 2, dt = 1}, 4)) "
         "return a, b, c, points(h:flush())",
         ", , 0:0 1:2, 2:4"},
        {"local h = calculus.derivative() h:push({time = 0, dt = 1}, 0) "
         "h:push({time = 1, dt = 1}, 3) return points(h:flush())",
         "0:3 1:3"},
        {"local h = calculus.derivative() h:push({time = 0, dt = 1}, 0) return points(h:flush())",
         "0:nil"},
        // Without dt every push after the first breaks the run.
        {"local h = calculus.derivative() h:push({time = 0}, 0) "
         "return points(h:push({time = 1}, 1)), points(h:push({time = 2}, 2))",
         "0:nil, 1:nil"},
        // A repeated coordinate gets no value and the next sample starts a new run.
        {"local h = calculus.derivative('distance_traveled') "
         "h:push({time = 0, dt = 1, distance_traveled = 0}, 0) "
         "h:push({time = 1, dt = 1, distance_traveled = 1}, 1) "
         "return points(h:push({time = 2, dt = 1, distance_traveled = 1}, 5))",
         "0:1 1:1 2:nil"},
        // The track axis is unwrapped across a verified boundary: 4990 then 5 reads 5005.
        {"local h = calculus.derivative('track_distance') "
         "h:push({time = 0, dt = 1, lap = 1, track_distance = 4980}, 0) "
         "h:push({time = 1, dt = 1, lap = 1, track_distance = 4990}, 10) "
         "h:push({time = 2, dt = 1, lap = 2, track_distance = 5, track_length = 5000, "
         "lap_boundary_verified = true}, 25) "
         "local p = h:flush()[1] return p.timestamp, math.round(p.value * 1e6) / 1e6",
         "2, 1"},
    });
}

TEST(StreamingCalculus, ConstructorsAndRefusals) {
    // Nil picks the default axis, and names are matched with their case, so Time is refused. The
    // axis is checked before the scope: with both wrong, the axis message appears. A derivative
    // takes a scope too and shares the integral's wording when refusing one. The time field is
    // required, and a lap must fit an unsigned 32-bit number.
    expect_cases({
        {"return typeof(calculus.derivative()), typeof(calculus.integral(nil, 'lap'))",
         "userdata, userdata"},
        {"return typeof(calculus.integral('distance_traveled', 'outing')), "
         "typeof(calculus.derivative('time', 'outing'))",
         "userdata, userdata"},
        {"return pcall(calculus.derivative, 'time', 'sector')",
         "false, Integral scope must be lap or outing"},
        {"return pcall(calculus.derivative, 'Time')",
         "false, Axis must be time, distance_traveled, or track_distance"},
        {"return pcall(calculus.integral, 'x', 'y')",
         "false, Axis must be time, distance_traveled, or track_distance"},
        {"return pcall(calculus.integral, {})",
         "false, bad argument #1 to 'calculus.integral' (cannot convert table to string)"},
        {"return pcall(function() calculus.derivative():push(5) end)",
         "false, [string \"snippet\"]:7: bad argument #1 to 'StreamingCalculus.push' (cannot "
         "convert number to table)"},
        {"return pcall(function() calculus.derivative():push({dt = 1}, 1) end)",
         "false, [string \"snippet\"]:7: field 'time': cannot convert nil to number"},
        {"return pcall(function() calculus.derivative():push({time = 0, lap = -1}, 1) end)",
         "false, [string \"snippet\"]:7: field 'lap': cannot convert number to u32"},
        {"local ok, e = pcall(function() calculus.x = 1 end) return ok, e:find('readonly') ~= nil",
         "false, true"},
    });
}

TEST(StreamingCalculus, KernelsMatchClosedForms) {
    // d/dt sin = cos within 1e-3 on a 100 Hz grid, interior and ends.
    calculus::DerivativeWindow window;
    std::vector<calculus::CalculusPoint> points;
    // The time is computed from the index and not summed up in steps of 0.01, which would let
    // rounding errors build up. All pushes append to the same vector.
    for (int i = 0; i <= 500; ++i) {
        double t = i / 100.0;
        window.push_into(t, t, std::sin(t), points);
    }
    // The window still holds the final point here; without the flush the count would fall short of
    // 501.
    window.flush_into(points);
    ASSERT_EQ(points.size(), 501u);
    for (const auto& p : points) {
        // The assertion guards the dereference on the next line, since a point may have no value.
        ASSERT_TRUE(p.value);
        EXPECT_NEAR(*p.value, std::cos(p.time), 1e-3) << p.time;
    }
    // A constant 30 m/s over 10 s is 300 m.
    calculus::IntegralAccumulator state;
    calculus::CalculusPoint last;
    for (int i = 0; i <= 1000; ++i)
        last = calculus::integral_step(state, i / 100.0, i / 100.0, 30.0, false, 0.0);
    EXPECT_NEAR(*last.value, 300.0, 1e-9);
}

TEST(StreamingCalculus, DerivativeWindowStretches) {
    using calculus::CalculusPoint;
    using Points = std::vector<CalculusPoint>;
    // Takes the time stamped on the point, then the coordinate, then the value. A fresh vector per
    // call is needed because push_into appends, and the checks are about what one single push
    // releases.
    auto push = [](calculus::DerivativeWindow& window, double time, std::optional<double> at,
                   std::optional<double> value) {
        Points out;
        window.push_into(time, at, value, out);
        return out;
    };
    auto flush = [](calculus::DerivativeWindow& window) {
        Points out;
        window.flush_into(out);
        return out;
    };
    calculus::DerivativeWindow parabola;
    EXPECT_EQ(push(parabola, 0, 0, 0), Points{});
    EXPECT_EQ(push(parabola, 1, 1, 1), Points{});
    // The samples lie on the square of the coordinate with uneven steps of 1 and 2. The slopes 1
    // and 4 must be weighted by the opposite step: (2 * 1 + 1 * 4) / 3 = 2, where a plain average
    // would give 2.5.
    EXPECT_EQ(push(parabola, 3, 3, 9), (Points{{0, 0.0}, {1, 2.0}}));
    EXPECT_EQ(flush(parabola), (Points{{3, 6.0}}));

    calculus::DerivativeWindow w;
    push(w, 0, 0, 0);
    EXPECT_EQ(push(w, 2, 2, 4), Points{});
    EXPECT_EQ(flush(w), (Points{{0, 2.0}, {2, 2.0}}));
    // The flush above has emptied the window, so it can be used again with coordinates that start
    // over at 0.
    push(w, 0, 0, 5);
    EXPECT_EQ(flush(w), (Points{{0, std::nullopt}}));
    // A repeated coordinate flushes and gets no value; a smaller one starts a new stretch.
    push(w, 0, 0, 1);
    push(w, 1, 1, 2);
    EXPECT_EQ(push(w, 2, 1, 3), (Points{{0, 1.0}, {1, 1.0}, {2, std::nullopt}}));
    push(w, 3, 5, 1);
    EXPECT_EQ(push(w, 4, 4, 1), (Points{{3, std::nullopt}}));
    // A missing value ends the stretch just as a backward step does. The point at 4 stood alone
    // and gets no slope, and the sample without a value is still reported, so the output keeps one
    // point per sample.
    EXPECT_EQ(push(w, 5, 6, std::nullopt), (Points{{4, std::nullopt}, {5, std::nullopt}}));
    // Equal values give exactly zero.
    push(w, 6, 0, 7);
    push(w, 7, 0.3, 7);
    // Uneven steps of 0.3 and 0.8 could leave a tiny remainder in a weighted formula, but the
    // comparison is exact and demands a true zero.
    EXPECT_EQ(push(w, 8, 1.1, 7), (Points{{6, 0.0}, {7, 0.0}}));
}

TEST(StreamingCalculus, UnitRule) {
    // The distance flag selects metres in place of seconds as the axis unit, and the integral flag
    // selects multiplying by it in place of dividing.
    struct Case {
        const char* unit;
        bool distance;
        bool integral;
        const char* expected;
    };
    // The unit cancels where the result is simple: m per metre is empty, and m/s over time is m.
    // Both spellings of the square are understood on input. Where no shorter form applies, the
    // axis unit is appended after a space, as in bar m, and even m/s over distance stays m/s m.
    const Case cases[] = {
        {"", false, false, "1/s"},      {"", true, false, "1/m"},
        {"m", false, false, "m/s"},     {"s", false, false, ""},
        {"m/s", false, false, "m/s^2"}, {"m", true, false, ""},
        {"bar", false, false, "bar/s"}, {"", true, true, "m"},
        {"m/s", false, true, "m"},      {"m/s\u00b2", false, true, "m/s"},
        {"m/s^2", false, true, "m/s"},  {"bar", true, true, "bar m"},
        {"%", true, true, "% m"},       {"m/s", true, true, "m/s m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calculus::calculus_unit(c.unit, c.distance, c.integral), c.expected) << c.unit;
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
