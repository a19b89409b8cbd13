/*
 * Checks the track choice's texts for recorded files, and the split of outings into those near a
 * track's finish and those too far from it. The text tests use made-up distances and open no
 * window, since the content depends only on the track flag and the entries. The split is tested
 * with real positions: the finish is placed a known distance from the recording's first position,
 * and the measured distance has to agree. One parsed recording serves all the tests.
 */
#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/root/track_match.hpp"
#include "root/root_fixture.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

// Parsed on the first call; the reference stays valid until the program ends.
const telemetry::TelemetryFile& amg() {
    static const telemetry::TelemetryFile file =
        *telemetry::open_telemetry_file(testing::testdata("ibt/amg.ibt"));
    return file;
}

// One entry per distance, in the order given, all around the same recording. No live outing is
// set, so the texts are those for files.
std::vector<TrackChoiceFile> files_at(std::vector<std::optional<double>> distances) {
    std::vector<TrackChoiceFile> files;
    for (auto distance : distances) {
        files.push_back({.distance_m = distance, .record = {.file = amg()}});
    }
    return files;
}

// A point `metres` north of `from`, on the sphere the distances are measured on.
telemetry::Point north_of(telemetry::Point from, double metres) {
    constexpr double earth_radius_m = 6'371'000.0;
    constexpr double degrees_per_radian = 57.29577951308232;
    // Only the latitude changes, so the path runs along a meridian and its length is exactly
    // `metres`. For 49,000 m: 49,000 / 6,371,000 * 57.2958 is about 0.441 degrees.
    return {from.lat + metres / earth_radius_m * degrees_per_radian, from.lon};
}

// 499 m is 0.499 km and gives 0, while 500 m is exactly half and gives 1; rounding half to even
// would give 0 there.
TEST(TrackChoiceTexts, DistancesAreWholeKilometresRoundedHalfAway) {
    EXPECT_EQ(track_choice_distance_text(std::nullopt), "far away");
    EXPECT_EQ(track_choice_distance_text(499.0), "~0km away");
    EXPECT_EQ(track_choice_distance_text(500.0), "~1km away");
    EXPECT_EQ(track_choice_distance_text(12'400.0), "~12km away");
}

TEST(TrackChoiceTexts, WhatTheDialogOffersDependsOnTheTrackAndTheNumberOfFiles) {
    const TrackChoiceContent single = track_choice_content(false, files_at({std::nullopt}));
    EXPECT_EQ(single.dialog_title, "No track loaded");
    EXPECT_EQ(single.title, "Track is required");
    EXPECT_EQ(single.description,
              "No track is loaded. Choose how this data file should be imported.");
    ASSERT_EQ(single.options.size(), 2U) << "load and create only";
    EXPECT_EQ(single.options[0].label, "Load a track\u2026");
    EXPECT_TRUE(single.file_lines.empty());

    const TrackChoiceContent far = track_choice_content(true, files_at({12'400.0}));
    EXPECT_EQ(far.dialog_title, "Data doesn't match track");
    EXPECT_EQ(far.description, "This file appears to be 12km from the currently loaded track.");
    EXPECT_EQ(far.options.back().label, "Load the file anyway");
    EXPECT_EQ(track_choice_content(true, files_at({std::nullopt})).description,
              "This file appears to be far from the currently loaded track.");

    // Eight files get a line each and the ninth is folded into the closing line, so nine files
    // still make nine lines. The button counts all nine.
    const TrackChoiceContent nine =
        track_choice_content(true, files_at(std::vector<std::optional<double>>(9, 60'000.0)));
    ASSERT_EQ(nine.file_lines.size(), 9U);
    EXPECT_EQ(nine.file_lines.back(), "\u2026and 1 more");
    EXPECT_EQ(nine.options.back().label, "Load all 9 files anyway");
    EXPECT_EQ(track_choice_content(true, files_at(std::vector<std::optional<double>>(8, 1.0)))
                  .file_lines.size(),
              8U)
        << "eight files, no overflow line";
}

TEST(TrackMatch, OutingsFartherThanFiftyKilometresFromTheFinishAreSetAside) {
    const telemetry::Point start = *root::first_position(amg());
    struct Case {
        double metres;
        bool matches;
    };
    // The middle pair lies one metre to either side of the 50 km limit.
    for (const Case c : {Case{49'000.0, true}, Case{49'999.0, true}, Case{50'001.0, false},
                         Case{60'000.0, false}}) {
        root::TrackMatch match =
            root::match_outings_to_track({{.file = amg()}}, north_of(start, c.metres));
        EXPECT_EQ(match.matching.size(), c.matches ? 1U : 0U) << c.metres;
        // Stops the test on a wrong count, because front() below needs an element.
        ASSERT_EQ(match.distant.size(), c.matches ? 0U : 1U) << c.metres;
        if (!c.matches) {
            EXPECT_NEAR(match.distant.front().distance_m, c.metres, 1.0);
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
