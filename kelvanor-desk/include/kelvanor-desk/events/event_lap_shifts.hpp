#pragma once
// The shift that aligns each lap of an outing with the reference lap on the cursor's axis, so
// that the events found in one lap are drawn where the reference lap has them.

#include <cstdint>
#include <span>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

struct LapIdentity {
    std::uint32_t first = 0;  // 0: no lap
    std::uint32_t second = 0;
    friend bool operator==(const LapIdentity&, const LapIdentity&) = default;
};

struct EventSelectionRecord {
    LapIdentity lap;
    double time_offset_seconds = 0.0;
    double distance_offset_meters = 0.0;
};

// Per lap: the reference lap's offset minus the lap's (0 for a lap without a selection record);
// all 0 without a reference lap (first number 0).
std::vector<double> event_lap_shifts(std::span<const LapIdentity> laps, LapIdentity reference,
                                     telemetry::LapAxis axis,
                                     std::span<const EventSelectionRecord> selection);

}  // namespace kelvanor::desk
