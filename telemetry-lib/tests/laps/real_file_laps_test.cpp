// Laps of real recordings of one circuit.
#include <gtest/gtest.h>

#include <filesystem>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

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

// The run is 223 s long and passes the recorded line once, after 170 s: an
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
    EXPECT_NEAR(file->time_at_index(out.end), 170.0, 0.5);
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

}  // namespace
}  // namespace kelvanor::telemetry
