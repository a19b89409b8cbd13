#pragma once
// The sector labels a lap view measures and draws (the sector's name or "S{n}", with the lap's
// value for that sector), and the refresh targets a file import prepares for its sources.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/track/point.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

struct SectorLabel {
    std::string text;
    double value = 0.0;  // +infinity when the lap has no value for the sector
    friend bool operator==(const SectorLabel&, const SectorLabel&) = default;
};

// One label per sector, the first of them at track index `first_index`: the sector's name, or
// "S{n}" with its track index + 1; its value is the lap's value at that track index.
std::vector<SectorLabel> sector_labels(std::span<const telemetry::Sector> sectors,
                                       std::size_t first_index,
                                       std::span<const std::optional<double>> sector_values);

// A refresh an import runs once it has landed: the source entity paired with the import's own.
struct ImportRefreshTarget {
    enum class Kind : std::uint8_t { Source };
    Kind kind = Kind::Source;
    kui::EntityId target = 0;
    kui::EntityId import = 0;
    friend bool operator==(const ImportRefreshTarget&, const ImportRefreshTarget&) = default;
};

// Appends one source target per listed entity, each paired with `import`, in list order.
void import_refresh_targets(std::span<const kui::EntityId> sources, kui::EntityId import,
                            std::vector<ImportRefreshTarget>& targets);

}  // namespace kelvanor::desk
