// What a save of the track editor writes: the checks in their order, the finish point first, the
// names as typed, the rotation brought into range, the kept file sections, and the file name
// offered in the save dialog. The written file is read back by the track file reader.

#include "kelvanor-desk/track_editor/track_save.hpp"

#include "support/temporary_folder.hpp"

#include "telemetry-lib/track/track_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace kelvanor::desk {
namespace {

// The outline has four corners, indexes 0 to 3, and its finish row names point 2, so a correct
// save has to turn the outline. The spaces around the names, the rotation of 540 and the extra
// section are what the read-back test looks for, so changing a value here changes what that test
// expects.
TrackSaveSnapshot square_track() {
    TrackSaveSnapshot snapshot;
    snapshot.name = "  Monza ";
    snapshot.points =
        std::make_shared<const std::vector<telemetry::Point>>(std::vector<telemetry::Point>{
            {45.000, 9.000}, {45.000, 9.001}, {45.001, 9.001}, {45.001, 9.000}});
    snapshot.sectors = {{"Start", 2}, {" Back ", 3}, {"", 0}};
    snapshot.rotation_degrees = 540.0;
    snapshot.extra_sections = {{.kind = 77, .bytes = {1, 2, 3}}};
    return snapshot;
}

TEST(TrackSave, RotationsAreBroughtIntoTheHalfOpenCircle) {
    // Saved rotations lie above -180 and up to 180 inclusive, so -180 itself becomes 180. Whole
    // turns are added or taken off: 540 - 360 = 180, -190 + 360 = 170, 181 - 360 = -179. Values
    // that are not finite become 0.
    const std::pair<double, double> cases[] = {{540, 180}, {-190, 170},   {181, -179}, {-180, 180},
                                               {NAN, 0},   {INFINITY, 0}, {45, 45}};
    for (const auto& [given, saved] : cases)
        EXPECT_EQ(saved_track_rotation(given), saved) << given;
}

TEST(TrackSave, TheSuggestedFileNameIsTheTrimmedNameWithItsExtension) {
    EXPECT_EQ(suggested_track_file_name("  Monza \t"), "Monza.ktrck");
    EXPECT_EQ(suggested_track_file_name("spa.ktrck"), "spa.ktrck");
    // The extension is compared with its case, so an upper-case one counts as part of the name and
    // gets the lower-case one appended.
    EXPECT_EQ(suggested_track_file_name("SPA.KTRCK"), "SPA.KTRCK.ktrck");
    // A blank name yields no suggestion at all, not a bare extension.
    EXPECT_EQ(suggested_track_file_name(" \t "), std::nullopt);
    // White space in the Unicode sense: no-break and ideographic spaces frame no part of the name.
    EXPECT_EQ(suggested_track_file_name("\u00a0Monza\u3000"), "Monza.ktrck");
    EXPECT_EQ(suggested_track_file_name("\u00a0\u00a0"), std::nullopt);
}

TEST(TrackSave, RefusalsComeInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(TrackSaveSnapshot&)> spoil;
        const char* error;
    };
    // The first two cases also blank the name. That they still report the finish line and the
    // geometry shows that the name is checked last.
    const Case cases[] = {
        {"no rows",
         [](auto& s) {
             s.sectors.clear();
             s.name = "";
         },
         no_start_finish_line},
        {"one point",
         [](auto& s) {
             s.points = std::make_shared<const std::vector<telemetry::Point>>(
                 std::vector<telemetry::Point>{{45, 9}});
             s.sectors = {{"S1", 0}};
             s.name = "";
         },
         invalid_track_geometry},
        {"a row beyond the points",
         [](auto& s) {
             // The square's points end at index 3, so 4 is the first index out of range. The
             // finish row stays valid, which shows that later rows are checked too.
             s.sectors.push_back({"S9", 4});
         },
         invalid_track_geometry},
        {"a blank name", [](auto& s) { s.name = " \t"; }, saved_track_name_required},
        {"a name of Unicode spaces", [](auto& s) { s.name = "\u00a0\u3000\u2009"; },
         saved_track_name_required},
    };
    for (const Case& c : cases) {
        // A fresh snapshot for each case keeps one case's damage out of the next.
        auto snapshot = square_track();
        c.spoil(snapshot);
        const auto built = build_saved_track(snapshot);
        ASSERT_FALSE(built) << c.name;
        EXPECT_EQ(built.error(), c.error) << c.name;
    }
}

TEST(TrackSave, TheWrittenTrackIsReadBackAsEdited) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "Monza.ktrck";
    const auto snapshot = square_track();
    // The call writes the file as well as checking the snapshot, and returns the track it wrote
    // behind a pointer, hence the double dereference below.
    const auto written = validate_track_for_save(snapshot, path);
    ASSERT_TRUE(written) << written.error();

    const auto read = telemetry::load_track_file(path);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, **written);
    EXPECT_EQ(read->name(), "  Monza ");
    // The outline turned to start at the finish, the first row's point.
    EXPECT_EQ(read->finish_point(), (telemetry::Point{45.001, 9.001}));
    // The point order 0, 1, 2, 3 becomes 2, 3, 0, 1: the direction of travel is kept and just the
    // starting corner moves.
    const std::vector<telemetry::Point> turned{
        {45.001, 9.001}, {45.001, 9.000}, {45.000, 9.000}, {45.000, 9.001}};
    EXPECT_EQ(read->points(), turned);
    ASSERT_EQ(read->sectors().size(), 3u);
    // The rows keep their order, and their indexes 2, 3 and 0 have become the coordinates of those
    // points in the outline before it was turned.
    EXPECT_EQ(read->sectors()[0], (telemetry::Sector{"Start", {45.001, 9.001}}));
    EXPECT_EQ(read->sectors()[1], (telemetry::Sector{" Back ", {45.001, 9.000}}));
    EXPECT_EQ(read->sectors()[2].start_point, (telemetry::Point{45.000, 9.000}));
    EXPECT_EQ(read->rotation(), 180.0);
    EXPECT_EQ(read->preserved_sections(), snapshot.extra_sections);
}

TEST(TrackSave, AFailedWriteLeavesTheOldFile) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "kept.ktrck";
    { std::ofstream(path) << "old"; }
    // A refused snapshot must leave the existing file's content as it was, so the blank name is
    // paired with a path that already holds text.
    auto snapshot = square_track();
    snapshot.name = "";
    EXPECT_FALSE(validate_track_for_save(snapshot, path));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old");

    // This snapshot is valid, but the folder "no" does not exist, so it is the write that fails.
    // That failure too comes back as a text, not as an exception.
    const auto missing = validate_track_for_save(square_track(), folder.path() / "no" / "x.ktrck");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
}

}  // namespace
}  // namespace kelvanor::desk
