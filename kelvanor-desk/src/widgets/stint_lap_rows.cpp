/*
 * Turns stints of laps into display rows, one inner list per stint, and derives a label and a
 * state from a lap type. stint_lap_rows walks the stints and builds each row from the lap itself
 * plus its match, by key, in the selection. No state is kept between calls.
 */
#include "kelvanor-desk/widgets/stint_lap_rows.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/lap_axis_offset.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {
namespace {

StintLapRow stint_lap_row(const StintLap& lap, std::span<const StintSelectedLap> selected,
                          telemetry::LapAxis axis) {
    StintLapRow row{.label = stint_lap_label(lap.type), .lap_color = lap.lap_color};
    // A linear search by key: if a key is listed twice, the first entry decides the offset and
    // colour. A lap without a match keeps the row's defaults for shown, axis_offset and
    // entry_color.
    const auto entry = std::find_if(selected.begin(), selected.end(),
                                    [&](const StintSelectedLap& s) { return s.key == lap.key; });
    if (entry != selected.end()) {
        row.shown = true;
        row.axis_offset =
            lap_axis_offset(axis, entry->time_offset_seconds, entry->distance_offset_meters);
        row.entry_color = lap_color(entry->color_index);
    }
    return row;
}

}  // namespace

std::optional<std::string> stint_lap_label(const std::optional<telemetry::LapType>& type) {
    if (!type)
        return std::nullopt;
    switch (type->kind) {
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
        case telemetry::LapKind::DiscontinuousLap:
            return "\u2013";
        case telemetry::LapKind::RegularLap:
            return std::to_string(type->number);
        case telemetry::LapKind::CurrentLap:
        case telemetry::LapKind::OptimalLap:
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::vector<StintLapRow>> stint_lap_rows(std::span<const std::vector<StintLap>> stints,
                                                     std::span<const StintSelectedLap> selected,
                                                     telemetry::LapAxis axis) {
    std::vector<std::vector<StintLapRow>> rows;
    rows.reserve(stints.size());
    for (const auto& stint : stints) {
        // An empty stint still gets its empty list, so index i of the result is index i of stints.
        auto& stint_rows = rows.emplace_back();
        stint_rows.reserve(stint.size());
        for (const StintLap& lap : stint)
            stint_rows.push_back(stint_lap_row(lap, selected, axis));
    }
    return rows;
}

// A regular lap 5 is numbered and settled; an optimal lap is settled but not numbered; other kinds
// are neither, though number is still copied.
StintLapState stint_lap_state(const std::optional<telemetry::LapType>& type) {
    if (!type)
        return {};
    const bool numbered = type->kind == telemetry::LapKind::RegularLap;
    return {.numbered = numbered,
            .number = type->number,
            .settled = numbered || type->kind == telemetry::LapKind::OptimalLap};
}

}  // namespace kelvanor::desk
