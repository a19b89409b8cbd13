#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::telemetry::scripting {

// One value a math script emitted; absent for a gap (nil, NaN or infinite).
struct EmittedValue {
    std::optional<double> value;
    double timestamp = 0.0;
    friend bool operator==(const EmittedValue&, const EmittedValue&) = default;
};

// What a session's callbacks emitted and its owner has not taken yet.
struct ScriptOutputs {
    std::vector<EmittedValue> values;
    std::vector<TelemetryEvent> events;

    std::size_t size() const { return values.size() + events.size(); }
    bool empty() const { return values.empty() && events.empty(); }
};

// Emission limits: entries buffered between two takes, and the byte costs
// charged to the native output budget.
inline constexpr std::size_t kMaxBufferedEmissions = 65536;
inline constexpr std::uint64_t kEmittedValueCost = 512;
inline constexpr std::uint64_t kEmittedEventBaseCost = 4096;
inline constexpr std::uint64_t kUnlimitedOutputBudget = UINT64_MAX;

}  // namespace kelvanor::telemetry::scripting
