#pragma once

#include <optional>

namespace kelvanor::telemetry::scripting::calculus {

// One result of the calculus kernels: the time of the sample it belongs to
// and its value, present only when finite.
struct CalculusPoint {
    double time = 0.0;
    std::optional<double> value;
    friend bool operator==(const CalculusPoint&, const CalculusPoint&) = default;
};

}  // namespace kelvanor::telemetry::scripting::calculus
