/*
 * Pairs each sector with a label text and a value, and separately appends one refresh target per
 * source, each naming the same import.
 */
#include "kelvanor-desk/files_panel/sector_labels.hpp"

#include <limits>

#include <fmt/format.h>

namespace kelvanor::desk {

std::vector<SectorLabel> sector_labels(std::span<const telemetry::Sector> sectors,
                                       std::size_t first_index,
                                       std::span<const std::optional<double>> sector_values) {
    std::vector<SectorLabel> labels;
    labels.reserve(sectors.size());
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        // Position in the full numbering: with first_index 3, the first unnamed sector is called
        // S4 and takes sector_values[3].
        const std::size_t k = first_index + i;
        SectorLabel label{.text = sectors[i].name.value_or(fmt::format("S{}", k + 1)),
                          .value = std::numeric_limits<double>::infinity()};
        // A sector past the end of the values, or with an empty one, keeps infinity, which
        // compares above every finite value.
        if (k < sector_values.size() && sector_values[k])
            label.value = *sector_values[k];
        labels.push_back(std::move(label));
    }
    return labels;
}

void import_refresh_targets(std::span<const kui::EntityId> sources, kui::EntityId import,
                            std::vector<ImportRefreshTarget>& targets) {
    for (kui::EntityId source : sources)
        targets.push_back({ImportRefreshTarget::Kind::Source, source, import});
}

}  // namespace kelvanor::desk
