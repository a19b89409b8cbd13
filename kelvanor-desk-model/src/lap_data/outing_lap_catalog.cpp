#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {
std::string lap_catalog_label(telemetry::LapType type) {
    switch (type.kind) {
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
            return "Partial lap";
        case telemetry::LapKind::RegularLap:
            return "Lap " + std::to_string(type.number);
        case telemetry::LapKind::DiscontinuousLap:
            return "Discontinuous";
        case telemetry::LapKind::CurrentLap:
            return "LIVE";
        case telemetry::LapKind::OptimalLap:
            return "OPT";
    }
    return "Partial lap";
}

LapCatalogRow lap_catalog_row(const OutingCatalogLap& lap,
                              std::span<const CatalogSelectedLap> selected) {
    LapCatalogRow row{.label = lap_catalog_label(lap.type),
                      .start_time = lap.start_time,
                      .end_time = lap.end_time};
    const auto record = std::find_if(selected.begin(), selected.end(),
                                     [&](const CatalogSelectedLap& s) { return s.key == lap.key; });
    if (record != selected.end()) {
        row.selected = true;
        row.color = lap_color(record->color_index);
    }
    return row;
}

}  // namespace kelvanor::desk
