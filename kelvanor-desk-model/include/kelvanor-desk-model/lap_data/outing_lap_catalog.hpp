#pragma once
// The rows of the loaded outings' lap catalog (one per lap: label, start and end time, and the
// selection colour when the lap is selected), which the event views read to place laps, and the
// fastest regular lap among the loaded outings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "telemetry-lib/laps/lap_type.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

// One lap of a loaded outing, as the catalog reads it from the lap's live state.
struct OutingCatalogLap {
    kui::EntityId key{};  // the lap's key, as the selection holds it
    telemetry::LapType type{};
    double start_time = 0.0;  // the outing's time at the lap's start and end index
    double end_time = 0.0;
};

// A selected lap: its key and its colour index among the lap colours.
struct CatalogSelectedLap {
    kui::EntityId key{};
    std::uint64_t color_index = 0;
};

struct LapCatalogRow {
    std::string label;
    double start_time = 0.0;
    double end_time = 0.0;
    bool selected = false;
    kui::Hsla color{};  // meaningful when selected
};

// "Partial lap", "Lap {n}", "Discontinuous", "LIVE" or "OPT".
std::string lap_catalog_label(telemetry::LapType type);

LapCatalogRow lap_catalog_row(const OutingCatalogLap& lap,
                              std::span<const CatalogSelectedLap> selected);

// A lap with the loaded outing it belongs to.
struct OutingLap {
    kui::Entity<LoadedOuting> outing;
    kui::Entity<RevisionedLap> lap;
};

// The shortest regular lap of the enabled outings, walked in the given order and each outing's
// laps in lap order, by the rule of FastestLapAccumulator (of equal laps the earlier one); none
// when no enabled outing has a regular lap. A lap's duration is the time from its first to its
// last sample.
std::optional<OutingLap> fastest_regular_lap(std::span<const kui::Entity<LoadedOuting>> outings,
                                             const kui::App& app);

}  // namespace kelvanor::desk
