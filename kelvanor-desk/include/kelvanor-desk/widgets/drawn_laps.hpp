#pragma once
// The laps the track map draws, with the identity colour of each (the lap colour at its colour
// index), and the keys of those laps.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "ui-framework/color.hpp"

namespace kelvanor::desk {

struct DrawnLapRecord {
    std::optional<LapHandle> key;
    std::uint64_t color_index = 0;
};

struct DrawnLapColor {
    std::optional<LapHandle> key;
    kui::Hsla color{};
};

std::vector<DrawnLapColor> drawn_laps_with_colors(std::span<const DrawnLapRecord> laps);
std::vector<std::optional<LapHandle>> drawn_lap_keys(std::span<const DrawnLapRecord> laps);

}  // namespace kelvanor::desk
