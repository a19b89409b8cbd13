#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "telemetry-lib/scripting/calculus/calculus_point.hpp"

namespace kelvanor::telemetry::scripting::calculus {

// The running state of a streaming three-point derivative on irregular
// coordinates. A sample's derivative needs both neighbours, so each result is
// returned one sample late; flush_into() gives what a run still owes.
class DerivativeWindow {
  public:
    // Appends to `out` what the sample completes.
    void push_into(double time, std::optional<double> coordinate, std::optional<double> value,
                   std::vector<CalculusPoint>& out);
    void flush_into(std::vector<CalculusPoint>& out);
    void clear();

  private:
    struct Sample {
        double time = 0.0;
        double coordinate = 0.0;
        double value = 0.0;
    };
    std::array<Sample, 3> samples_{};
    std::size_t count_ = 0;
    bool first_emitted_ = false;
};

}  // namespace kelvanor::telemetry::scripting::calculus
