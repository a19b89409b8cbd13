/*
 * Finds where a driver starts braking or lifts off the throttle during a lap. track_onsets
 * collects the samples that have a geographic position, turns low stretches of longitudinal
 * acceleration into zones, and then uses brake and throttle, when present, to tell braking zones
 * from lifts. Zones and dips index this filtered sample list, not the lap's own samples. The two
 * kinds of onset are merged by index at the end.
 */
#include "telemetry-lib/laps/track_onsets.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/laps/track_geometry_helpers.hpp"

namespace kelvanor::telemetry {

namespace {

// Indices and distances of one deceleration run. Braking starts out true, so a zone counts as
// braking until brake data says otherwise.
struct Zone {
    std::size_t start = 0;
    std::size_t end = 0;
    double start_distance = 0.0;
    double end_distance = 0.0;
    bool braking = true;
};

struct Dip {
    double lift = 0.0;  // fractional sample index where the throttle fell off
    std::size_t recovery = 0;
    double lowest = 0.0;
};

// Linear value of a per-sample list at a fractional index, clamped to it.
double at_fraction(const std::vector<double>& values, double f) {
    // The list must not be empty, or size() - 1 wraps around.
    const double last = static_cast<double>(values.size() - 1);
    const double x = std::clamp(f, 0.0, last);
    const auto i = static_cast<std::size_t>(std::floor(x));
    if (i + 1 >= values.size()) {
        return values[i];
    }
    const double u = x - static_cast<double>(i);
    return values[i] * (1.0 - u) + values[i + 1] * u;
}

// A zone is braking if one of its samples, end included, exceeds the given fraction of the lap's
// highest brake value. With a peak of 80 and a fraction of 0.1, a sample must exceed 8.
void flag_braking_zones(std::vector<Zone>& zones, const std::vector<std::optional<double>>& brake,
                        double fraction) {
    double most = 0.0;
    bool any = false;
    for (const auto& value : brake) {
        if (value && std::isfinite(*value) && (!any || *value > most)) {
            most = *value;
            any = true;
        }
    }
    if (!any || !(most > 0.0)) {
        return;  // no usable brake: every zone counts as braking
    }
    for (Zone& zone : zones) {
        zone.braking = false;
        for (std::size_t k = zone.start; k <= zone.end && k < brake.size(); ++k) {
            if (brake[k] && *brake[k] > fraction * most) {
                zone.braking = true;
                break;
            }
        }
    }
}

// A dip runs from the last full-throttle sample to the next one. Nothing counts until full
// throttle has been seen once, and missing or non-finite samples are skipped without ending a dip.
std::vector<Dip> throttle_dips(const std::vector<std::optional<double>>& throttle, std::size_t n,
                               double full) {
    std::vector<Dip> dips;
    bool armed = false;
    bool in_dip = false;
    std::size_t last_full = 0;
    double last_full_value = 0.0;
    Dip current;
    for (std::size_t i = 0; i < std::min(n, throttle.size()); ++i) {
        if (!throttle[i] || !std::isfinite(*throttle[i])) {
            continue;
        }
        const double v = *throttle[i];
        if (v >= full) {
            if (in_dip) {
                current.recovery = i;
                dips.push_back(current);
            }
            armed = true;
            in_dip = false;
            last_full = i;
            last_full_value = v;
        } else if (in_dip) {
            current.lowest = std::min(current.lowest, v);
            current.recovery = i;
        } else if (armed) {
            const double g = static_cast<double>(last_full);
            // Interpolates where the throttle crossed the full level. With full at 95, 100 at
            // sample 10 and 80 at sample 12, the lift is 10 + 2 * 5 / 20 = 10.5. The divisor is
            // positive because v is below full and last_full_value is not.
            current.lift =
                g + (static_cast<double>(i) - g) * (last_full_value - full) / (last_full_value - v);
            current.lowest = v;
            current.recovery = i;
            in_dip = true;
        }
    }
    // A dip that never recovers ends at its last usable sample.
    if (in_dip) {
        dips.push_back(current);
    }
    return dips;
}

}  // namespace

// An absent channel gives no series at all, while a single unreadable value gives an empty entry,
// so indices still match the positions.
OnsetSeries standard_channel_series(OptionalRole role) {
    return [role](const LapView& lap, const std::vector<double>& positions)
               -> std::optional<std::vector<std::optional<double>>> {
        if (!lap.has_labeled_channel(role)) {
            return std::nullopt;
        }
        std::vector<std::optional<double>> values;
        values.reserve(positions.size());
        for (double x : positions) {
            const auto value = lap.labeled_channel_value_at(x, role);
            values.push_back(value ? sample_as_float(*value) : std::nullopt);
        }
        return values;
    };
}

std::vector<Onset> track_onsets(const LapView& lap, const OnsetChannels& channels,
                                const DecelerationParameters& deceleration,
                                const LiftParameters& lift) {
    // Positioned samples: stop at the first position the lap refuses.
    std::vector<double> x;
    std::vector<Point> coordinates;
    const SamplePositions positions = lap.all_sample_positions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double p = positions.at(i);
        if (!lap.contains(p)) {
            break;
        }
        // Samples without a geographic position are left out of both lists, which keeps x, the
        // coordinates and every channel series on one index.
        if (const auto where = lap.geo_position_at(p)) {
            x.push_back(p);
            coordinates.push_back(*where);
        }
    }
    const std::size_t n = x.size();
    if (n < 2 || !channels.longitudinal_acceleration) {
        return {};
    }
    const std::vector<double> d = outline_distances(coordinates);
    const double total = d.back();
    const auto acceleration = channels.longitudinal_acceleration(lap, x);
    if (!acceleration) {
        return {};
    }
    const auto throttle = channels.throttle ? channels.throttle(lap, x) : std::nullopt;
    const auto brake = channels.brake ? channels.brake(lap, x) : std::nullopt;

    // Zones can only cover samples that have an acceleration entry, so the distances are cut to
    // match.
    const std::size_t counted = std::min(n, acceleration->size());
    const std::vector<double> zone_distances(d.begin(), d.begin() + static_cast<long>(counted));
    std::vector<Zone> zones;
    for (const PointRun& run : threshold_runs(zone_distances, *acceleration, deceleration.threshold,
                                              deceleration.min_length)) {
        zones.push_back(Zone{run.start, run.end, d[run.start], d[run.end], true});
    }

    struct Found {
        double index;
        OnsetKind kind;
    };
    std::vector<Found> found;
    if (!throttle) {
        for (const Zone& zone : zones) {
            found.push_back({static_cast<double>(zone.start), OnsetKind::Braking});
        }
    } else {
        if (brake) {
            flag_braking_zones(zones, *brake, lift.brake_fraction);
        }
        for (const Zone& zone : zones) {
            if (zone.braking) {
                found.push_back({static_cast<double>(zone.start), OnsetKind::Braking});
            }
        }
        for (const Dip& dip : throttle_dips(*throttle, n, lift.full_throttle)) {
            const double h = at_fraction(d, dip.lift);
            const double v = d[dip.recovery];
            bool braking_ahead = false;
            bool coasting = false;
            for (const Zone& zone : zones) {
                const double window_end = h + lift.brake_window;
                // The second test repeats the zone one lap later, for braking just past the line.
                // With a total of 5000, a lift at 4950 and a window of 100, a zone from 20 to 90
                // becomes 5020 to 5090 and is reached by 5050.
                if (zone.braking &&
                    ((zone.end_distance >= h && window_end >= zone.start_distance) ||
                     (zone.end_distance + total >= h &&
                      window_end >= zone.start_distance + total))) {
                    braking_ahead = true;
                }
                if (!zone.braking && zone.end_distance >= h && v >= zone.start_distance) {
                    coasting = true;
                }
            }
            const bool deep = dip.lowest < lift.deep_lift;
            const bool long_enough = v - h >= lift.min_lift_length;
            bool accepted = false;
            // Without zones, depth and length alone decide. Otherwise a lift must not lead into
            // braking, and a shallow one also needs a non-braking zone that overlaps the dip; a
            // deep one may be long enough instead.
            if (zones.empty()) {
                accepted = deep && long_enough;
            } else if (deep) {
                accepted = !braking_ahead && (long_enough || coasting);
            } else {
                accepted = !braking_ahead && coasting;
            }
            if (accepted) {
                found.push_back({dip.lift, OnsetKind::Lift});
            }
        }
    }
    // Braking onsets were added first, so the stable sort keeps them ahead of a lift at the same
    // index.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::strong_order(a.index, b.index) < 0;
    });

    std::vector<Onset> onsets;
    for (const Found& f : found) {
        const double at = std::max(0.0, f.index);
        onsets.push_back(Onset{at_fraction(x, at), f.index, at_fraction(d, at), f.kind});
    }
    return onsets;
}

}  // namespace kelvanor::telemetry
