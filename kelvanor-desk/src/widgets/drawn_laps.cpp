#include "kelvanor-desk/widgets/drawn_laps.hpp"

namespace kelvanor::desk {
namespace {

// The palette of the active colour-vision mode; an index beyond it wraps round rather than
// failing, so a lap keeps a colour while the palette changes size.
kui::Hsla identity_color(std::uint64_t index) {
    return lap_color(index % lap_color_count());
}

}  // namespace

std::vector<DrawnLapColor> drawn_laps_with_colors(std::span<const DrawnLapRecord> laps) {
    std::vector<DrawnLapColor> drawn;
    drawn.reserve(laps.size());
    for (const DrawnLapRecord& lap : laps)
        drawn.push_back({lap.key, identity_color(lap.color_index)});
    return drawn;
}

std::vector<std::optional<LapHandle>> drawn_lap_keys(std::span<const DrawnLapRecord> laps) {
    std::vector<std::optional<LapHandle>> keys;
    keys.reserve(laps.size());
    for (const DrawnLapRecord& lap : laps)
        keys.push_back(lap.key);
    return keys;
}

}  // namespace kelvanor::desk
