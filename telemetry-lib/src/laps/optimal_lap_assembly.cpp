// Assembling an optimal lap from the fastest sectors of a list of laps.

#include <algorithm>
#include <cmath>
#include <string_view>

#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

namespace {

// The lap time at a bound of a sector span. Every span a lap gives lies inside that lap, so a
// bound outside it is a fault of the program; only time arithmetic that overflows (times near
// the limits of a double) leaves a bound inside the lap without a time.
std::optional<double> bound_time(const LapSectorSpan& span, double position,
                                 std::string_view outside) {
    const auto time = span.view->time_at(position);
    if (!time && !span.view->contains(position)) {
        fail_invariant(outside);
    }
    return time;
}

}  // namespace

std::optional<double> sector_duration(const LapSectorSpan& span) {
    const auto end = bound_time(span, span.end, "Sector end isn't in lap");
    const auto start = bound_time(span, span.start, "Sector start isn't in lap");
    if (!end || !start) {
        return std::nullopt;
    }
    return *end - *start;
}

std::optional<double> sector_distance(const LapSectorSpan& span) {
    const auto end = span.view->distance_at(span.end);
    const auto start = span.view->distance_at(span.start);
    if (!end || !start) {
        return std::nullopt;
    }
    return *end - *start;
}

namespace {

// A complete sector with a usable duration, or nothing.
std::optional<double> complete_sector_duration(const Lap& lap, std::size_t index) {
    const auto span = lap.sector(index);
    if (!span || span->status != SectorStatus::Complete) {
        return std::nullopt;
    }
    const auto duration = sector_duration(*span);
    if (!duration || !std::isfinite(*duration) || *duration < 0.0) {
        return std::nullopt;
    }
    return duration;
}

}  // namespace

std::optional<SectorChoice> fastest_sector(const std::vector<LapPtr>& laps, std::size_t index,
                                           std::optional<SectorChoice> initial) {
    std::optional<SectorChoice> best = initial;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const auto duration = complete_sector_duration(*laps[i], index);
        if (!duration) {
            continue;
        }
        if (!best || std::isnan(best->duration) || *duration < best->duration) {
            best = SectorChoice{i, *duration};
        }
    }
    return best;
}

std::optional<OptimalLap> OptimalLap::from_laps(const std::vector<LapPtr>& laps) {
    if (laps.empty()) {
        return std::nullopt;
    }
    const TrackHandle track = laps.front()->track();
    for (const LapPtr& lap : laps) {
        // The very same track, not merely an equal one.
        if (!lap->projection || lap->track() != track) {
            return std::nullopt;
        }
    }
    const std::size_t n = track->sectors().size();
    const auto boundaries = track->sector_distances();
    if (!boundaries) {
        return std::nullopt;
    }

    OptimalLap optimal;
    for (std::size_t k = 0; k < n; ++k) {
        // Over all laps in order: the first complete pass is the initial
        // candidate and only a strictly faster one replaces it.
        const auto best = fastest_sector(laps, k, std::nullopt);
        if (!best) {
            return std::nullopt;
        }
        const std::size_t chosen = best->lap;
        optimal.pieces.push_back(laps[chosen]);
    }

    optimal.positions = {0.0};
    optimal.times = {0.0};
    optimal.distances = {0.0};
    optimal.boundaries = *boundaries;
    std::vector<double> samples;
    for (std::size_t k = 0; k < n; ++k) {
        const Lap& piece = *optimal.pieces[k];
        const auto span = piece.sector(k);
        const auto ts = span ? piece.time_at(span->start) : std::nullopt;
        const auto te = span ? piece.time_at(span->end) : std::nullopt;
        const auto ds = span ? piece.distance_at(span->start) : std::nullopt;
        const auto de = span ? piece.distance_at(span->end) : std::nullopt;
        // Without distances at the sector ends no consistent optimal lap exists.
        if (!ts || !te || !ds || !de) {
            return std::nullopt;
        }
        const double base = optimal.positions.back();
        optimal.times.push_back(optimal.times.back() + (*te - *ts));
        optimal.distances.push_back(optimal.distances.back() + (*de - *ds));
        const SamplePositions inside = piece.sample_positions(LapAxis::Time, *ts, *te);
        for (std::size_t i = 0; i < inside.size(); ++i) {
            samples.push_back(inside.at(i) - span->start + base);
        }
        optimal.positions.push_back(base + (span->end - span->start));
    }
    optimal.set_samples(std::move(samples));
    for (const LapPtr& piece : optimal.pieces) {
        for (const std::string& name : piece->attached_names()) {
            if (std::find(optimal.labels.begin(), optimal.labels.end(), name) ==
                optimal.labels.end()) {
                optimal.labels.push_back(name);
            }
        }
    }
    return optimal;
}

}  // namespace kelvanor::telemetry
