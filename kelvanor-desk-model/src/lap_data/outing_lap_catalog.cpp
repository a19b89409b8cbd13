#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {
namespace {

// Ascending, NaN after every number.
bool starts_before(const LapCatalogRow& a, const LapCatalogRow& b) {
    if (std::isnan(a.start_time))
        return false;
    return std::isnan(b.start_time) || a.start_time < b.start_time;
}

}  // namespace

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

LapCatalogRow lap_catalog_row(const CatalogLap& lap, std::span<const CatalogSelectedLap> selected) {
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

std::map<application::Uuid, OutingLapCatalog> outing_lap_catalog(
    std::span<const CatalogOuting> outings, std::span<const CatalogSelectedLap> selected) {
    std::map<application::Uuid, OutingLapCatalog> catalog;
    for (const CatalogOuting& outing : outings) {
        OutingLapCatalog entry{.name = outing.display_name.value_or("Unnamed outing"), .rows = {}};
        entry.rows.reserve(outing.laps.size());
        for (const CatalogLap& lap : outing.laps)
            entry.rows.push_back(lap_catalog_row(lap, selected));
        std::stable_sort(entry.rows.begin(), entry.rows.end(), starts_before);
        catalog.insert_or_assign(outing.identity, std::move(entry));
    }
    return catalog;
}

}  // namespace kelvanor::desk
