#pragma once

#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::telemetry {

// A user's choice of which events to show. Empty fields set no condition.
struct EventFilter {
    std::vector<std::string> types;
    std::string text;
    std::optional<double> min_value;
    std::optional<double> max_value;
    std::optional<std::string> unit;

    bool matches(const TelemetryEvent& event) const;

    friend bool operator==(const EventFilter&, const EventFilter&) = default;
};

}  // namespace kelvanor::telemetry
