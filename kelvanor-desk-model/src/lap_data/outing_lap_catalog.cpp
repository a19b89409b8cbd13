/*
 * Builds the catalog row of a lap and finds the fastest regular lap among the loaded outings. A
 * row gets its label from the lap type, and its selection and colour from the selected lap with
 * the same key. The search walks the enabled outings and leaves the comparing to one accumulator
 * shared by all of them.
 */
#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/fastest_lap_accumulator.hpp"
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
    // Reached only by a kind that no case names.
    return "Partial lap";
}

LapCatalogRow lap_catalog_row(const OutingCatalogLap& lap,
                              std::span<const CatalogSelectedLap> selected) {
    LapCatalogRow row{.label = lap_catalog_label(lap.type),
                      .start_time = lap.start_time,
                      .end_time = lap.end_time};
    // If two selected laps share a key, the first one gives the colour.
    const auto record = std::find_if(selected.begin(), selected.end(),
                                     [&](const CatalogSelectedLap& s) { return s.key == lap.key; });
    if (record != selected.end()) {
        row.selected = true;
        row.color = lap_color(record->color_index);
    }
    return row;
}

std::optional<OutingLap> fastest_regular_lap(std::span<const kui::Entity<LoadedOuting>> outings,
                                             const kui::App& app) {
    FastestLapAccumulator<OutingLap> fastest;
    for (const auto& outing : outings) {
        // A disabled outing takes part in no view, so none of its laps is the fastest.
        if (!outing.read(app).enabled)
            continue;
        for (const auto& lap : outing.read(app).laps) {
            // An entity that holds no lap at all is fatal inside lap_snapshot; the test below
            // covers only a held pointer that is null.
            const telemetry::LapPtr& snapshot = lap_snapshot(app, lap);
            // The entities go in with the duration, so the result names both the lap and the
            // outing it came from.
            if (snapshot)
                fastest.offer(snapshot->kind, snapshot->duration(), {outing, lap});
        }
    }
    return std::move(fastest).take();
}

}  // namespace kelvanor::desk
