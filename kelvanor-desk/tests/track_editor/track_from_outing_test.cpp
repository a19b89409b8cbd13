#include "support/track_from_outing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk {
namespace {

std::filesystem::path testdata(const char* name) {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / name;
}

double length_m(const std::vector<telemetry::Point>& points) {
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += telemetry::haversine_distance(points[i - 1], points[i]);
    return length;
}

double path_length_m(const telemetry::TelemetryFile& file) {
    std::vector<telemetry::Point> path;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i)
        if (const auto position = file.position_at_sample(i))
            path.push_back(*position);
    return length_m(path);
}

// This outing starts 134 m from its finish, goes round once, passes the finish and pulls in: the
// track is that first lap, closed at the finish, so the short lap after the pass is not drawn at
// the end of a track that runs on past the finish.
TEST(TrackFromOuting, AnOutingPassingItsFinishEndsTheTrackAtThePass) {
    auto file = telemetry::open_telemetry_file(testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo"));
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_TRUE(file->finish_point());
    const auto track = track_from_outing(*file, "Road America");
    ASSERT_TRUE(track);
    const auto& points = track->points();
    const double lap = length_m(points);
    EXPECT_GT(lap, 1'000.0);
    EXPECT_LT(lap, path_length_m(*file) - 200.0) << "the path past the finish is left out";
    EXPECT_LT(telemetry::haversine_distance(points.back(), track->finish_point()), 25.0);
    EXPECT_TRUE(track->validate_for_analysis()) << track->validate_for_analysis().error();
}

// An outing that never comes round to its finish keeps its whole path.
TEST(TrackFromOuting, AnOutingThatNeverComesRoundKeepsItsWholePath) {
    auto file = telemetry::open_telemetry_file(testdata("ibt/amg.ibt"));
    ASSERT_TRUE(file) << file.error().text();
    const auto track = track_from_outing(*file, "amg");
    ASSERT_TRUE(track);
    EXPECT_NEAR(length_m(track->points()), path_length_m(*file), 0.02 * path_length_m(*file));
}

}  // namespace
}  // namespace kelvanor::desk
