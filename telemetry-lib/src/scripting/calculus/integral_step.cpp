/*
 * Adds one sample to a running trapezoid integral and returns the total at that sample. The state
 * carries the total and the last valid point, and calls must follow sample order. On a reset the
 * total starts again from zero, and only the part of the interval after the boundary counts.
 */
#include "telemetry-lib/scripting/calculus/integral_step.hpp"

#include <cmath>

namespace kelvanor::telemetry::scripting::calculus {
namespace {

// Fraction of the interval (tp, t) that lies before the boundary, in [0, 1];
// NaN stays NaN.
double boundary_fraction(double tp, double t, double boundary) {
    double f = (boundary - tp) / (t - tp);
    if (f < 0.0)
        return 0.0;
    if (f > 1.0)
        return 1.0;
    return f;
}

}  // namespace

CalculusPoint integral_step(IntegralAccumulator& state, double time,
                            std::optional<double> coordinate, std::optional<double> value,
                            bool reset, double boundary_time) {
    bool valid = coordinate && value && std::isfinite(*coordinate) && std::isfinite(*value);
    if (!valid) {
        // Dropping the previous point keeps area from being added across the gap; the total
        // survives unless a reset falls on this sample.
        state.previous.reset();
        if (reset)
            state.total = 0.0;
        return {time, std::nullopt};
    }
    double x = *coordinate;
    double v = *value;
    if (reset)
        state.total = 0.0;
    // When the coordinate steps back no area is added, and the sample just becomes the new
    // starting point.
    if (state.previous && x >= state.previous->coordinate) {
        const auto& p = *state.previous;
        double xs = p.coordinate;
        double vs = p.value;
        if (reset) {
            // Interpolates the point at the boundary. From time 0, coordinate 0, value 2 to time
            // 4, coordinate 4, value 6 with the boundary at 1, the fraction is 0.25, the start is
            // coordinate 1 with value 3, and the area is 13.5.
            double f = boundary_fraction(p.time, time, boundary_time);
            xs = p.coordinate + f * (x - p.coordinate);
            vs = p.value * (1.0 - f) + f * v;
        }
        double width = x - xs;
        // Halving before adding keeps the sum of two very large values from overflowing.
        double area = width == 0.0 ? 0.0 : width * (vs * 0.5 + v * 0.5);
        double candidate = state.total + area;
        // The total keeps its last finite value, and the next valid sample starts a new interval.
        if (!std::isfinite(candidate)) {
            state.previous.reset();
            return {time, std::nullopt};
        }
        state.total = candidate;
    }
    state.previous = IntegralAccumulator::Point{time, x, v};
    return {time, state.total};
}

}  // namespace kelvanor::telemetry::scripting::calculus
