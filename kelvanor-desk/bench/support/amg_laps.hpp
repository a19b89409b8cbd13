/*
 * Reads one recording, builds a track from the path it drove and cuts the recording into laps
 * against that track, so no separate track file is needed. An unreadable file, no sample at the
 * finish time or a missing position there gives an empty list instead of an error, so callers must
 * check the size. Each call reads and detects again.
 */
#pragma once
// What the page benchmarks draw: the laps of amg.ibt.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk::bench {

// The laps of amg.ibt against a one-sector track along the run's own path, its finish three
// metres beside the path at 20 s.
inline std::vector<telemetry::LapPtr> amg_laps() {
    auto read = telemetry::read_ibt_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    if (!read)
        return {};
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file->sample_count(); ++i) {
        const auto position = file->position_at_sample(i);
        // Distance is measured from the last point kept, not the last sample: positions at 0, 0.4,
        // 0.8 and 1.2 m keep only 0 and 1.2.
        if (position &&
            (outline.empty() || telemetry::haversine_distance(outline.back(), *position) >= 1.0))
            outline.push_back(*position);
    }
    const auto index = file->first_sample_at_time(20.0, 21.0);
    if (!index)
        return {};
    const auto a = file->position_at_sample(*index);
    const auto b = file->position_at_sample(*index + 1);
    if (!a || !b)
        return {};
    // The midpoint of two neighbouring samples, shifted by three metres in latitude only.
    const telemetry::Point finish{(a->lat + b->lat) / 2.0 + 3.0 / telemetry::metres_per_degree,
                                  (a->lon + b->lon) / 2.0};
    // The finish also serves as the only sector's point.
    auto track = std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, std::move(outline),
        std::vector<telemetry::Sector>{telemetry::Sector{std::nullopt, finish}}, "run");
    std::vector<telemetry::LapPtr> laps;
    for (telemetry::Lap& lap : telemetry::LapDetector::from_track(file, track).detect_all_laps())
        laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    return laps;
}

}  // namespace kelvanor::desk::bench
