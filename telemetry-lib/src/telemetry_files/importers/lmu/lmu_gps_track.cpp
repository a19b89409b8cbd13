#include "lmu_gps_track.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <optional>

#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry_files/importers/great_circle.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

// Points whose great-circle terms one thread finds in a go: small runs, so
// that no thread is left with much when the others are done.
constexpr std::size_t points_per_run = 1024;

ChannelValues at_points(const GpsPoints& points, const std::vector<double>& values,
                        std::size_t ticks, PresentSamples present) {
    FloatColumn column(ticks, 0.0);
    for (std::size_t j = 0; j < points.ticks.size(); ++j) {
        column[points.ticks[j]] = values[j];
    }
    return ChannelValues::float_column(std::move(column), std::move(present));
}

// The four columns side by side: each is megabytes of fresh memory.
TrackColumns track_columns(const GpsTrack& track, std::size_t ticks) {
    const GpsPoints& points = track.points;
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    for (const auto& [latitude, longitude] : points.positions) {
        latitudes.push_back(latitude);
        longitudes.push_back(longitude);
    }
    const std::vector<double>* values[] = {&latitudes, &longitudes, &track.geometry.headings,
                                           &track.geometry.distances};
    TrackColumns columns;
    ChannelValues* made[] = {&columns.latitude, &columns.longitude, &columns.heading,
                             &columns.distance};
    // The four are present at the same ticks.
    PresenceBuilder builder(ticks);
    for (std::size_t tick : points.ticks) {
        builder.set(tick);
    }
    const PresentSamples present = std::move(builder).build();
    run_parallel(std::size(made),
                 [&](std::size_t c) { *made[c] = at_points(points, *values[c], ticks, present); });
    return columns;
}

}  // namespace

// The ticks with both coordinates are found a word of the presence bitmaps at
// a time: a fix comes every few dozen ticks.
GpsPoints gps_points(const LmuTickChannel& latitude, const LmuTickChannel& longitude) {
    GpsPoints points;
    const std::size_t words = std::min(latitude.words.size(), longitude.words.size());
    for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t both = latitude.words[w] & longitude.words[w]; both != 0;
             both &= both - 1) {
            const std::size_t k = w * 64 + static_cast<std::size_t>(std::countr_zero(both));
            const double lat = latitude.unit.to_canonical(latitude.raw_at(k));
            const double lon = longitude.unit.to_canonical(longitude.raw_at(k));
            if (!(std::abs(lat) < 1e-9 && std::abs(lon) < 1e-9)) {
                points.ticks.push_back(k);
                points.positions.emplace_back(lat, lon);
            }
        }
    }
    return points;
}

// The points' headings and distances along the track. The great-circle
// terms of each point are independent and costly, so they are found side by
// side in runs of points; holding the last heading and summing the distances
// then go in order.
PointGeometry point_geometry(const GpsPoints& points) {
    const std::vector<std::pair<double, double>>& at = points.positions;
    const std::size_t n = at.size();
    std::vector<std::optional<double>> known(n);
    std::vector<double> steps(n, 0.0);
    run_parallel((n + points_per_run - 1) / points_per_run, [&](std::size_t run) {
        const std::size_t end = std::min(n, (run + 1) * points_per_run);
        for (std::size_t j = run * points_per_run; j < end; ++j) {
            auto [lat1, lon1] = at[j == 0 ? 0 : j - 1];
            auto [lat2, lon2] = at[std::min(j + 1, n - 1)];
            if (haversine_distance(Point{lat1, lon1}, Point{lat2, lon2}) >= 0.1) {
                known[j] = initial_bearing_degrees(lat1, lon1, lat2, lon2);
            }
            if (j > 0) {
                steps[j] = haversine_distance(Point{at[j - 1].first, at[j - 1].second},
                                              Point{at[j].first, at[j].second});
            }
        }
    });
    PointGeometry geometry{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    std::optional<double> previous;
    for (const auto& heading : known) {
        if (heading) {
            previous = heading;
            break;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (known[j]) {
            previous = known[j];
        }
        geometry.headings[j] = previous.value_or(0.0);
        geometry.distances[j] = j == 0 ? 0.0 : geometry.distances[j - 1] + steps[j];
    }
    return geometry;
}

GpsTrack gps_track(const LmuTickChannel& latitude, const LmuTickChannel& longitude,
                   std::size_t ticks) {
    GpsTrack track{gps_points(latitude, longitude), {}, {}};
    if (!track.points.ticks.empty()) {
        track.geometry = point_geometry(track.points);
        track.columns = track_columns(track, ticks);
    }
    return track;
}

}  // namespace kelvanor::telemetry
