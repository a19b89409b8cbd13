/*
 * Pairs each sector of a span with its display name and its value, looked up by the sector's
 * position in the whole list.
 */
#include "kelvanor-desk/lap_table/sector_labels.hpp"

#include <limits>

#include <fmt/format.h>

namespace kelvanor::desk {

std::vector<SectorLabel> sector_labels(std::span<const telemetry::Sector> sectors,
                                       std::size_t first_index,
                                       std::span<const std::optional<double>> values) {
    std::vector<SectorLabel> labels;
    labels.reserve(sectors.size());
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        // With first_index 3, the first sector reads values[3] and, if unnamed, becomes "S4".
        const std::size_t k = first_index + i;
        const auto& name = sectors[i].name;
        // The bounds test must come first; a short list or an empty entry both yield infinity.
        const bool has_value = k < values.size() && values[k];
        labels.push_back(
            {.text = name ? *name : fmt::format("S{}", k + 1),
             .value = has_value ? *values[k] : std::numeric_limits<double>::infinity()});
    }
    return labels;
}

}  // namespace kelvanor::desk
