// Laps of real recordings of one circuit.
#include <gtest/gtest.h>

#include <filesystem>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {
namespace {

FileHandle read_vbo(const std::string& name) {
    const std::string path = std::string(KELVANOR_TESTDATA_DIR) + "/vbo/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    auto file = read_vbo_file_checked(path);
    EXPECT_TRUE(file) << path;
    return file ? std::make_shared<const TelemetryFile>(std::move(*file)) : nullptr;
}

std::vector<Lap> laps_from_recorded_finish(const FileHandle& file) {
    const auto finish = file->finish_point();
    EXPECT_TRUE(finish);
    if (!finish) {
        return {};
    }
    return LapDetector::from_points(file, *finish, {*finish}).detect_all_laps();
}

// The run is 223 s long and passes the recorded line once, after 171.7 s: an
// out-lap up to the line, then the in-lap to the end of the file.
TEST(RealFileLaps, RecordedStartLineSplitsTheRunAtItsCrossing) {
    const FileHandle file = read_vbo("25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file);
    const auto laps = laps_from_recorded_finish(file);
    ASSERT_EQ(laps.size(), 2u);
    const Lap& out = laps[0];
    const Lap& in = laps[1];
    EXPECT_EQ(out.kind.kind, LapKind::OutLap);
    EXPECT_TRUE(out.ends_at_finish);
    EXPECT_NEAR(file->time_at_index(out.end), 171.7, 0.1);
    EXPECT_EQ(in.kind.kind, LapKind::InLap);
    EXPECT_DOUBLE_EQ(in.start, out.end);
    EXPECT_TRUE(in.starts_at_finish);
    EXPECT_DOUBLE_EQ(in.end, static_cast<double>(file->sample_count() - 1));
    for (const Lap& lap : laps) {
        EXPECT_EQ(lap.sector_slots.size(), 1u);
    }
}

TEST(RealFileLaps, StartLineOnAnotherContinentGivesOneOutLap) {
    const FileHandle file = read_vbo("25IR05_RdAm_FP1_Run01_KO.vbo");
    ASSERT_TRUE(file);
    const auto laps = laps_from_recorded_finish(file);
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_EQ(laps[0].kind.kind, LapKind::OutLap);
    EXPECT_DOUBLE_EQ(laps[0].start, 0.0);
    EXPECT_DOUBLE_EQ(laps[0].end, static_cast<double>(file->sample_count() - 1));
}

FileHandle read_ibt(const std::string& name) {
    const std::string path = std::string(KELVANOR_TESTDATA_DIR) + "/ibt/" + name;
    auto file = read_ibt_file(path);
    EXPECT_TRUE(file) << path;
    return file ? std::make_shared<const TelemetryFile>(std::move(*file)) : nullptr;
}

// A one-sector track whose outline is the run's own path (points a metre
// apart or more), so that both detections look at the same line.
TrackHandle track_along_path(const FileHandle& file, Point finish) {
    std::vector<Point> outline;
    for (std::uint64_t i = 0; i < file->sample_count(); ++i) {
        const auto position = file->position_at_sample(i);
        if (position && (outline.empty() || haversine_distance(outline.back(), *position) >= 1.0)) {
            outline.push_back(*position);
        }
    }
    return std::make_shared<const Track>(finish.lat, finish.lon, std::move(outline),
                                         std::vector<Sector>{Sector{std::nullopt, finish}}, "run");
}

std::vector<double> boundary_times(const FileHandle& file, const std::vector<Lap>& laps) {
    std::vector<double> times;
    for (const Lap& lap : laps) {
        times.push_back(file->time_at_index(lap.start));
        times.push_back(file->time_at_index(lap.end));
    }
    return times;
}

struct RunCase {
    std::string name;
    FileHandle file;
    std::optional<double> finish_at_time;  // else the recorded finish point
};

// A point beside the path between the samples at and after the time, so that
// no sample lies on the line.
Point beside_path(const TelemetryFile& file, double time) {
    const auto index = file.first_sample_at_time(time, time + 1.0);
    EXPECT_TRUE(index);
    const auto a = file.position_at_sample(*index);
    const auto b = file.position_at_sample(*index + 1);
    EXPECT_TRUE(a && b);
    constexpr double three_metres_in_degrees = 3.0 / metres_per_degree;
    return Point{(a->lat + b->lat) / 2.0 + three_metres_in_degrees, (a->lon + b->lon) / 2.0};
}

// Without a track the finish point alone gives the laps; every boundary must
// lie where the track detection puts it, the first crossing included.
TEST(RealFileLaps, PointOnlyBoundariesMatchTheTrackDetection) {
    const RunCase runs[] = {
        {"vbo recorded line", read_vbo("25IR05_RdAm_FP1_Run05_TL.vbo"), std::nullopt},
        {"vbo line on the path", read_vbo("25IR05_RdAm_FP1_Run01_KO.vbo"), 100.0},
        {"ibt line on the path", read_ibt("amg.ibt"), 20.0},
    };
    for (const RunCase& run : runs) {
        ASSERT_TRUE(run.file) << run.name;
        const Point finish = run.finish_at_time ? beside_path(*run.file, *run.finish_at_time)
                                                : *run.file->finish_point();
        const auto by_point =
            LapDetector::from_points(run.file, finish, {finish}).detect_all_laps();
        const auto by_track =
            LapDetector::from_track(run.file, track_along_path(run.file, finish)).detect_all_laps();
        const auto point_times = boundary_times(run.file, by_point);
        const auto track_times = boundary_times(run.file, by_track);
        ASSERT_EQ(point_times.size(), track_times.size()) << run.name;
        EXPECT_GE(point_times.size(), 4u) << run.name << ": the line is crossed";
        for (std::size_t k = 0; k < point_times.size(); ++k) {
            EXPECT_NEAR(point_times[k], track_times[k], 0.1) << run.name << " boundary " << k;
        }
    }
}

std::vector<std::string> kinds_of_run(const std::vector<Lap>& laps) {
    std::vector<std::string> kinds;
    for (const Lap& lap : laps) {
        kinds.push_back(lap_type_text(lap.kind));
    }
    return kinds;
}

// The run starts on the straight heading south, 212 m after its recorded line. A line a few
// metres behind its first sample was crossed before the logger started: the lap up to the next
// pass is partial, an out-lap, with a track and with the point alone, wherever the first sample
// lies in the 30 m around the line. A line exactly at the first sample starts lap 1 there, and
// a line just ahead of it is crossed within the first second.
TEST(RealFileLaps, ARunStartedPastTheLineIsAnOutLapUpToItsNextPass) {
    const FileHandle file = read_vbo("25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file);
    const Point first = *file->position_at_sample(0);
    const struct {
        double metres_north;  // of the first sample
        std::vector<std::string> kinds;
        double first_pass;  // seconds into the run
    } cases[] = {
        {0.5, {"OutLap", "InLap"}, 179.64},
        {20.0, {"OutLap", "InLap"}, 178.48},
        {29.0, {"OutLap", "InLap"}, 177.94},
        {40.0, {"OutLap", "InLap"}, 177.29},
        {0.0, {"RegularLap(1)", "InLap"}, 179.65},
        {-10.0, {"OutLap", "RegularLap(1)", "InLap"}, 0.68},
    };
    for (const auto& c : cases) {
        const Point finish{first.lat + c.metres_north / metres_per_degree, first.lon};
        const auto by_point = LapDetector::from_points(file, finish, {finish}).detect_all_laps();
        const auto by_track =
            LapDetector::from_track(file, track_along_path(file, finish)).detect_all_laps();
        for (const auto* laps : {&by_point, &by_track}) {
            const char* mode = laps == &by_point ? "point" : "track";
            ASSERT_EQ(kinds_of_run(*laps), c.kinds) << c.metres_north << " m, " << mode;
            EXPECT_DOUBLE_EQ(laps->front().start, 0.0);
            EXPECT_NEAR(file->time_at_index(laps->front().end), c.first_pass, 0.05)
                << c.metres_north << " m, " << mode;
        }
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
