#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

// One sector of a lap in the lap catalog.
struct SectorSummary {
    std::size_t index = 0;
    double time = 0.0;  // seconds
    bool complete = false;
    double start_lap_index = 0.0;  // lap positions
    double end_lap_index = 0.0;
};

// One lap of the lap catalog.
struct Summary {
    double start_time = 0.0;
    double end_time = 0.0;
    double laptime = 0.0;
    std::optional<std::uint64_t> start_sample;
    double start_file_index = 0.0;
    double end_file_index = 0.0;
    bool complete = false;
    std::string lap_type;  // "OutLap", "RegularLap(3)", ...
    bool reference_eligible = false;
    // Present only when sectors were asked for: one entry per track sector.
    std::optional<std::vector<std::optional<SectorSummary>>> sectors;
};

json::Json to_json(const SectorSummary& sector);
json::Json to_json(const Summary& summary);

// The catalog entry of a lap. `start_sample` is the identity of the whole
// sample at or below the lap start, as the caller found it.
Summary lap_summary(const Lap& lap, std::optional<std::uint64_t> start_sample,
                    bool reference_eligible, bool with_sectors);

// The fastest regular lap and the fastest complete pass of each sector.
struct BestTimes {
    std::optional<double> best_lap;
    std::vector<std::optional<double>> best_sectors;  // exactly one per sector
};

BestTimes best_times(const std::vector<LapPtr>& laps, std::size_t sector_count);

}  // namespace kelvanor::telemetry
