#pragma once
// The stint widget's laps: per lap of each stint its drawing row (shown when selected, with the
// selected lap's offset on the cursor's axis and palette colour, and its label), and per lap the
// state the settings view reads (numbered, its number, settled).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap_type.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

// A lap of a stint: its key, its current type (none while an optimal lap is not computed or the
// lap's entity is gone) and its colour for the widget's colour mode.
struct StintLap {
    kui::EntityId key = 0;
    std::optional<telemetry::LapType> type{};
    kui::Hsla lap_color{};
};

struct StintSelectedLap {
    kui::EntityId key = 0;
    std::uint64_t color_index = 0;
    double time_offset_seconds = 0.0;
    double distance_offset_meters = 0.0;
};

struct StintLapRow {
    bool shown = false;
    double axis_offset = 0.0;
    kui::Hsla entry_color{};  // meaningful when shown
    std::optional<std::string> label{};
    kui::Hsla lap_color{};
};

// "–" for in, out and discontinuous laps, the number of a numbered lap, none for current and
// optimal laps and for a lap that is gone.
std::optional<std::string> stint_lap_label(const std::optional<telemetry::LapType>& type);

std::vector<std::vector<StintLapRow>> stint_lap_rows(std::span<const std::vector<StintLap>> stints,
                                                     std::span<const StintSelectedLap> selected,
                                                     telemetry::LapAxis axis);

struct StintLapState {
    bool numbered = false;
    std::uint64_t number = 0;  // meaningful when numbered
    bool settled = false;      // a numbered or an optimal lap
    friend bool operator==(const StintLapState&, const StintLapState&) = default;
};

StintLapState stint_lap_state(const std::optional<telemetry::LapType>& type);

}  // namespace kelvanor::desk
