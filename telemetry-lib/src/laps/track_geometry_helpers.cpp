/*
 * Derives shape measures from track points: where a per-point value stays low, where sectors
 * begin, which rotation stretches the outline most, and how far one lap runs beside another. In
 * auto_sectors, outline_distances measures the outline, threshold_runs finds low stretches on
 * values smoothed by distance_window_mean, and those stretches become sector starts. Runs are
 * point indices, so distances, values and points must line up.
 */
#include "telemetry-lib/laps/track_geometry_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::telemetry {

namespace {
// Reach on each side of a point, so a mean spans up to 15 units of distance.
constexpr double kSmoothingWindow = 7.5;
}  // namespace

// Running sum of the steps between neighbours, starting at 0. A NaN step spreads to every later
// entry, and distance_window_mean then returns its values unsmoothed.
std::vector<double> outline_distances(const std::vector<Point>& points) {
    std::vector<double> distances;
    distances.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        distances.push_back(
            i == 0 ? 0.0 : distances.back() + haversine_distance(points[i - 1], points[i]));
    }
    return distances;
}

// Centred mean over the points within window on either side, edges included. With distances 0, 5,
// 10, values 1, 2, 6 and a window of 7.5, the means are 1.5, 3 and 4. A point without a value
// still gets the mean of its neighbours.
std::vector<std::optional<double>> distance_window_mean(
    const std::vector<std::optional<double>>& values, const std::vector<double>& distances,
    double window) {
    // The added and removed indices only move forward, which needs finite, ascending distances
    // paired one to one with values.
    const bool smoothable = values.size() == distances.size() && window > 0.0 &&
                            std::isfinite(window) &&
                            std::all_of(distances.begin(), distances.end(),
                                        [](double d) { return std::isfinite(d); }) &&
                            std::is_sorted(distances.begin(), distances.end());
    if (!smoothable) {
        return values;
    }
    auto counts = [&](std::size_t k) { return values[k] && std::isfinite(*values[k]); };
    std::vector<std::optional<double>> result(values.size());
    double sum = 0.0;
    std::size_t count = 0;
    std::size_t added = 0;    // points [0, added) have been added
    std::size_t removed = 0;  // points [0, removed) have been removed
    for (std::size_t j = 0; j < values.size(); ++j) {
        while (added < values.size() && distances[added] <= distances[j] + window) {
            if (counts(added)) {
                sum += *values[added];
                ++count;
            }
            ++added;
        }
        while (removed < added && distances[removed] < distances[j] - window) {
            if (counts(removed)) {
                sum -= *values[removed];
                --count;
            }
            ++removed;
        }
        if (count > 0) {
            result[j] = sum / static_cast<double>(count);
        }
    }
    return result;
}

// Compares the smoothed values, so a lone spike need not split a run. The longer list is cut to
// the shorter one, and a point without a smoothed value ends a run.
std::vector<PointRun> threshold_runs(const std::vector<double>& distances,
                                     const std::vector<std::optional<double>>& values,
                                     double threshold, double min_length) {
    const std::size_t n = std::min(distances.size(), values.size());
    const std::vector<double> d(distances.begin(), distances.begin() + static_cast<long>(n));
    const std::vector<std::optional<double>> v(values.begin(),
                                               values.begin() + static_cast<long>(n));
    const auto smoothed = distance_window_mean(v, d, kSmoothingWindow);
    auto below = [&](std::size_t k) { return smoothed[k] && *smoothed[k] < threshold; };

    std::vector<PointRun> runs;
    bool in_run = false;
    std::size_t start = 0;
    // The end is the first point no longer below the threshold, so even a run of one low point has
    // a length to compare.
    auto close = [&](std::size_t end) {
        if (d[end] - d[start] >= min_length) {
            runs.push_back(PointRun{start, end});
        }
        in_run = false;
    };
    for (std::size_t k = 0; k < n; ++k) {
        if (!in_run) {
            if (below(k)) {
                in_run = true;
                start = k;
            }
        } else if (!below(k)) {
            close(k);
        }
    }
    // A run still open at the last point has no point after it and ends on that point itself.
    if (in_run) {
        close(n - 1);
    }
    return runs;
}

std::vector<Sector> auto_sectors(const Track& track,
                                 const std::vector<std::optional<double>>& values, double threshold,
                                 double min_run_length, double merge_gap, double lead,
                                 double min_spacing) {
    const std::vector<Point>& points = track.points();
    if (points.empty()) {
        return {};
    }
    std::vector<Sector> sectors{Sector{"S1", points.front()}};
    if (points.size() == 1) {
        return sectors;
    }
    const std::vector<double> distances = outline_distances(points);
    std::vector<PointRun> merged;
    for (const PointRun& run : threshold_runs(distances, values, threshold, min_run_length)) {
        if (!merged.empty() && distances[run.start] - distances[merged.back().end] < merge_gap) {
            merged.back().end = run.end;
        } else {
            merged.push_back(run);
        }
    }
    double last_placed = 0.0;
    // The first merged run gets no start of its own, since S1 already begins at the first point.
    for (std::size_t r = 1; r < merged.size(); ++r) {
        const double target = std::max(distances[merged[r].start] - lead, 0.0);
        std::size_t chosen = 0;
        // Picks the last point strictly before the target, or point 0. With points every 10, a run
        // starting at 400 and a lead of 50, the target is 350 and the point at 340 is chosen.
        for (std::size_t k = 0; k < distances.size() && distances[k] < target; ++k) {
            chosen = k;
        }
        // Spacing counts from the last start placed, not the last candidate, and a rejected
        // candidate uses up no sector number.
        if (distances[chosen] - last_placed >= min_spacing) {
            sectors.push_back(Sector{fmt::format("S{}", sectors.size() + 1), points[chosen]});
            last_placed = distances[chosen];
        }
    }
    return sectors;
}

// Tries every whole degree from -89 to 90 and keeps the one with the largest extent along u
// relative to v. -90 would only repeat the ratio of 90.
std::optional<double> best_fit_rotation(const std::vector<Point>& points) {
    std::vector<Point> kept;
    for (const Point& p : points) {
        if (std::isfinite(p.lat) && std::isfinite(p.lon)) {
            kept.push_back(p);
        }
    }
    std::optional<int> best;
    double best_ratio = 0.0;
    for (int angle = -89; angle <= 90; ++angle) {
        const double theta = -angle * radians_per_degree;
        double u_min = std::numeric_limits<double>::infinity();
        double u_max = -u_min;
        double v_min = u_min;
        double v_max = -u_min;
        for (const Point& p : kept) {
            const double u = std::cos(theta) * p.lat - std::sin(theta) * p.lon;
            const double v = std::sin(theta) * p.lat + std::cos(theta) * p.lon;
            u_min = std::min(u_min, u);
            u_max = std::max(u_max, u);
            v_min = std::min(v_min, v);
            v_max = std::max(v_max, v);
        }
        const double eu = u_max - u_min;
        const double ev = v_max - v_min;
        // No usable points leave infinite extents and coincident points leave none; neither has a
        // direction to fit.
        if (!std::isfinite(eu) || !std::isfinite(ev) || std::max(eu, ev) <= 1e-6) {
            return std::nullopt;
        }
        const double ratio = eu / std::max(ev, 1e-9);
        // Ratios within about one part in a billion count as ties, which the smaller turn wins
        // instead of rounding noise.
        if (!best || ratio > best_ratio * 1.000000001 ||
            (ratio >= best_ratio * 0.999999999 && std::abs(angle) < std::abs(*best))) {
            best = angle;
            best_ratio = ratio;
        }
    }
    return best ? std::optional<double>(static_cast<double>(*best) + 0.0) : std::nullopt;
}

// Matches the laps by track distance and measures sideways from the reference. A sample without a
// track-frame position voids the whole result, while one that finds no match on the reference only
// leaves an empty entry.
std::optional<std::vector<std::optional<double>>> lateral_offsets(const LapView& lap,
                                                                  const LapView& reference) {
    const TrackHandle track = lap.track();
    if (!track) {
        return std::nullopt;
    }
    const LocalFrame frame = track_frame(*track);
    const SamplePositions positions = lap.all_sample_positions();
    std::vector<std::optional<double>> offsets;
    offsets.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double x = positions.at(i);
        const auto here = lap.track_frame_position_at(x);
        if (!here) {
            return std::nullopt;
        }
        const auto along = lap.track_distance_at(x);
        const auto there_position =
            along ? reference.position_at(LapAxis::TrackDistance, *along) : std::nullopt;
        const auto there =
            there_position ? reference.geo_position_at(*there_position) : std::nullopt;
        const auto heading = there_position ? reference.heading_at(*there_position) : std::nullopt;
        if (!there || !heading) {
            offsets.push_back(std::nullopt);
            continue;
        }
        // The reference's point goes into this lap's frame, so both points share one origin.
        const Vec2 delta = *here - frame.to_local(*there);
        // Converts a heading counted clockwise from the y axis to an angle from the x axis.
        // Positive offsets lie left of the reference's heading: at heading 90, psi is 0 and the
        // offset is delta.y.
        const double psi = (90.0 - *heading) * radians_per_degree;
        offsets.push_back(std::cos(psi) * delta.y - std::sin(psi) * delta.x);
    }
    return offsets;
}

}  // namespace kelvanor::telemetry
