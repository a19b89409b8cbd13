#pragma once

#include <optional>

#include "telemetry-lib/scripting/calculus/calculus_point.hpp"

namespace kelvanor::telemetry::scripting::calculus {

// Running state of a trapezoidal integral: the previous valid point and the
// total so far.
struct IntegralAccumulator {
    struct Point {
        double time = 0.0;
        double coordinate = 0.0;
        double value = 0.0;
    };
    std::optional<Point> previous;
    double total = 0.0;
};

// One trapezoid step. An invalid sample (coordinate or value absent or not
// finite) is a gap and keeps area from being bridged across it; `reset`
// restarts the total, and with a previous point the interval starts at the
// boundary time instead. A backward coordinate adds no area.
CalculusPoint integral_step(IntegralAccumulator& state, double time,
                            std::optional<double> coordinate, std::optional<double> value,
                            bool reset, double boundary_time);

}  // namespace kelvanor::telemetry::scripting::calculus
