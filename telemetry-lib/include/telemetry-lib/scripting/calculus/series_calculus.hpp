#pragma once

#include <optional>
#include <span>
#include <vector>

namespace kelvanor::telemetry::scripting::calculus {

using OptionalValues = std::span<const std::optional<double>>;

// Three-point derivative of values along coordinates, within runs of valid
// rows cut where the time step between them jumps. All three inputs have the
// same length; so has the result.
std::vector<std::optional<double>> series_derivative(OptionalValues values,
                                                     OptionalValues coordinates,
                                                     OptionalValues times);

// Cumulative trapezoidal integral of values along coordinates, 0 at the first
// valid position; invalid positions are gaps and the total carries on after them.
std::vector<std::optional<double>> series_integral(OptionalValues values,
                                                   OptionalValues coordinates);

}  // namespace kelvanor::telemetry::scripting::calculus
