#pragma once
// Layout steps of the stint widget: each lap's extent on the stint's x axis for the cursor mode,
// the lap boundaries at which it draws lap marks, and the value range over the laps' series.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvanor::desk {

// What a lap's extent is measured from; `present` is false for "no lap".
struct StintLapMeasures {
    bool present = true;
    double lap_time = 0.0;
    std::optional<double> lap_distance{};
    std::optional<double> track_distance_at_start{};  // at the beginning of the lap's samples
    std::optional<double> track_distance_at_end{};
};

struct LapExtent {
    bool valid = false;
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const LapExtent&, const LapExtent&) = default;
};

// Cursor mode 0 lap time, 1 distance, 2 track distance. A lap that crosses the point where the
// track distance starts again ends at its start plus its lap distance.
std::vector<LapExtent> stint_lap_extents(std::span<const StintLapMeasures> laps,
                                         std::uint8_t cursor_mode);

struct StintRowLap {
    double start = 0.0;
    double end = 0.0;
};
using StintRow = std::vector<std::optional<StintRowLap>>;

// Per row: the start of every present lap and the end of the last one; none without a lap.
std::vector<std::vector<double>> stint_lap_boundaries(std::span<const StintRow> rows);

struct ValueRange {
    bool seen = false;
    double min = 0.0;
    double max = 0.0;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// Per lap, its series; per series, its plotted values.
using LapSeriesValues = std::vector<std::vector<double>>;

// The range widened by every finite value; values that are not finite are skipped.
ValueRange extend_value_range(ValueRange range, std::span<const LapSeriesValues> laps);

}  // namespace kelvanor::desk
