#pragma once

#include <optional>

namespace kelvanor::telemetry {

// One sample of a channel over a range: its time and its value when present.
struct TimedSample {
    double time = 0.0;
    std::optional<double> value;
    friend bool operator==(const TimedSample&, const TimedSample&) = default;
};

}  // namespace kelvanor::telemetry
