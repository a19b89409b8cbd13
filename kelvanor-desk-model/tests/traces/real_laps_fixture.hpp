#pragma once
// Laps of the real recordings in the shared test data: amg.ibt split by a line across its path,
// and the VBO run split at its recorded start line, each with a track along the run's own path
// so that track distance is defined.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk::traces::test {

using namespace telemetry;

inline FileHandle read_test_file(const std::string& relative) {
    const std::string path = std::string(KELVANOR_TESTDATA_DIR) + "/" + relative;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    if (relative.ends_with(".ibt")) {
        auto file = read_ibt_file(path);
        EXPECT_TRUE(file) << path;
        return file ? std::make_shared<const TelemetryFile>(std::move(*file)) : nullptr;
    }
    auto file = read_vbo_file_checked(path);
    EXPECT_TRUE(file) << path;
    return file ? std::make_shared<const TelemetryFile>(std::move(*file)) : nullptr;
}

// A one-sector track whose outline is the run's path (points a metre apart or more).
inline TrackHandle track_along_path(const FileHandle& file, Point finish) {
    std::vector<Point> outline;
    for (std::uint64_t i = 0; i < file->sample_count(); ++i) {
        const auto position = file->position_at_sample(i);
        if (position && (outline.empty() || haversine_distance(outline.back(), *position) >= 1.0))
            outline.push_back(*position);
    }
    return std::make_shared<const Track>(finish.lat, finish.lon, std::move(outline),
                                         std::vector<Sector>{Sector{std::nullopt, finish}}, "run");
}

// A point three metres beside the path between the samples at and after the time.
inline Point beside_path(const TelemetryFile& file, double time) {
    const auto index = file.first_sample_at_time(time, time + 1.0);
    EXPECT_TRUE(index);
    const auto a = file.position_at_sample(*index);
    const auto b = file.position_at_sample(*index + 1);
    constexpr double three_metres_in_degrees = 3.0 / metres_per_degree;
    return Point{(a->lat + b->lat) / 2.0 + three_metres_in_degrees, (a->lon + b->lon) / 2.0};
}

struct RealLaps {
    std::string name;
    FileHandle file;
    std::vector<LapPtr> laps;
};

// The laps of a file cut by a line at the given time (or at its recorded finish point).
inline RealLaps real_laps(const std::string& relative, std::optional<double> finish_at_time) {
    RealLaps out{relative, read_test_file(relative), {}};
    if (!out.file)
        return out;
    const Point finish =
        finish_at_time ? beside_path(*out.file, *finish_at_time) : *out.file->finish_point();
    for (Lap& lap :
         LapDetector::from_track(out.file, track_along_path(out.file, finish)).detect_all_laps())
        out.laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    return out;
}

inline RealLaps amg_laps() {
    return real_laps("ibt/amg.ibt", 20.0);
}
inline RealLaps vbo_laps() {
    return real_laps("vbo/25IR05_RdAm_FP1_Run05_TL.vbo", std::nullopt);
}

}  // namespace kelvanor::desk::traces::test
