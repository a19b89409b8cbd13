#pragma once
// The label of each sector of a track with a lap's value in it, as the lap views measure and
// draw them: the sector's name, or "S{n}" counted from 1 along the track, and the lap's value
// for that sector, positive infinity where the lap has none.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk {

struct SectorLabel {
    std::string text;
    double value = 0.0;
    friend bool operator==(const SectorLabel&, const SectorLabel&) = default;
};

// `sectors` start at the track's sector `first_index`; `values` are the lap's, by track index.
std::vector<SectorLabel> sector_labels(std::span<const telemetry::Sector> sectors,
                                       std::size_t first_index,
                                       std::span<const std::optional<double>> values);

}  // namespace kelvanor::desk
