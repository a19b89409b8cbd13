/*
 * Condenses laps into summaries with times, sample bounds and sector durations, turns those
 * summaries into JSON, and finds the shortest lap and sector times over a list of laps. Lap times
 * come from the file's times at the lap's fractional bounds. A missing sector stays as a null
 * entry, so an entry's place in a list is the sector's number.
 */
#include "telemetry-lib/laps/lap_summary.hpp"

#include <cmath>

#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {

namespace {

// A duration that may take part in a best time.
bool usable(std::optional<double> duration) {
    // Rejects NaN and the other unusable values before they are compared: a NaN stored as the best
    // would compare false with every later candidate and never be replaced.
    return duration && std::isfinite(*duration) && *duration >= 0.0;
}

void keep_shorter(std::optional<double>& best, double candidate) {
    if (!best || candidate < *best) {
        best = candidate;
    }
}

}  // namespace

json::Json to_json(const SectorSummary& sector) {
    json::Json out = json::Json::object();
    out["index"] = static_cast<std::uint64_t>(sector.index);
    out["time"] = sector.time;
    out["complete"] = sector.complete;
    out["start_lap_index"] = sector.start_lap_index;
    out["end_lap_index"] = sector.end_lap_index;
    return out;
}

json::Json to_json(const Summary& summary) {
    json::Json out = json::Json::object();
    out["start_time"] = summary.start_time;
    out["end_time"] = summary.end_time;
    out["laptime"] = summary.laptime;
    // Written as an explicit null when absent, so the key is present either way.
    out["start_sample"] = summary.start_sample ? json::Json(*summary.start_sample) : json::Json();
    out["start_file_index"] = summary.start_file_index;
    out["end_file_index"] = summary.end_file_index;
    out["complete"] = summary.complete;
    out["lap_type"] = summary.lap_type;
    out["reference_eligible"] = summary.reference_eligible;
    // Without sectors the key is left out, while an empty list is written as an empty array.
    if (summary.sectors) {
        json::Json sectors = json::Json::array();
        for (const auto& sector : *summary.sectors) {
            sectors.push_back(sector ? to_json(*sector) : json::Json());
        }
        out["sectors"] = std::move(sectors);
    }
    return out;
}

Summary lap_summary(const Lap& lap, std::optional<std::uint64_t> start_sample,
                    bool reference_eligible, bool with_sectors) {
    Summary summary;
    summary.start_time = lap.file->time_at_index(lap.start);
    summary.end_time = lap.file->time_at_index(lap.end);
    summary.laptime = summary.end_time - summary.start_time;
    summary.start_sample = start_sample;
    summary.start_file_index = lap.start;
    summary.end_file_index = lap.end;
    // Complete here means a regular lap; the other kinds report false whatever their bounds.
    summary.complete = lap.kind.is_regular();
    summary.lap_type = lap_type_text(lap.kind);
    summary.reference_eligible = reference_eligible;
    if (with_sectors) {
        std::vector<std::optional<SectorSummary>> sectors;
        const auto spans = lap.sectors();
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto& span = spans[i];
            // Null for a sector the lap does not have, or (times near the limits of a double)
            // one whose time difference overflows.
            const auto duration = span ? sector_duration(*span) : std::nullopt;
            if (!span || !duration) {
                sectors.push_back(std::nullopt);
                continue;
            }
            // A sector with a status other than Complete is still listed, with its complete flag
            // false.
            sectors.push_back(SectorSummary{i, *duration, span->status == SectorStatus::Complete,
                                            span->start, span->end});
        }
        summary.sectors = std::move(sectors);
    }
    return summary;
}

BestTimes best_times(const std::vector<LapPtr>& laps, std::size_t sector_count) {
    BestTimes best;
    // An entry stays null when no lap gives a usable time for that sector.
    best.best_sectors.resize(sector_count);
    for (const LapPtr& lap : laps) {
        // Only regular laps count for the best lap, but complete sectors count from every kind, so
        // an out lap can hold the best second sector.
        if (lap->kind.is_regular()) {
            const double duration = lap->duration();
            if (usable(duration)) {
                keep_shorter(best.best_lap, duration);
            }
        }
        // Each sector is minimised on its own: laps with sectors {30, 41} and {31, 40} give {30,
        // 40}.
        for (std::size_t i = 0; i < sector_count; ++i) {
            const auto span = lap->sector(i);
            if (!span || span->status != SectorStatus::Complete) {
                continue;
            }
            const auto duration = sector_duration(*span);
            if (usable(duration)) {
                keep_shorter(best.best_sectors[i], *duration);
            }
        }
    }
    return best;
}

}  // namespace kelvanor::telemetry
