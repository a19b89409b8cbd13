#pragma once
// A lap selection as a change plans it, by lap identities: the ordered laps with their colours
// and offsets, the reference, the highlighted and the full-screen lap.

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

// One lap of a planned selection.
struct PlannedLap {
    std::optional<application::Uuid> source{};
    application::Uuid id{};
    bool optimal = false;
    std::uint64_t color_index = 0;
    double time_offset_seconds = 0;
    double distance_offset_meters = 0;
    friend bool operator==(const PlannedLap&, const PlannedLap&) = default;
};

struct PlannedSelection {
    std::vector<PlannedLap> entries{};
    std::optional<application::Uuid> reference{};
    std::optional<application::Uuid> highlighted{};
    std::optional<application::Uuid> fullscreen{};
    friend bool operator==(const PlannedSelection&, const PlannedSelection&) = default;
};

}  // namespace kelvanor::desk
