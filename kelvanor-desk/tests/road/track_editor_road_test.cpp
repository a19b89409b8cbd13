// The track editor's road: the current track opened in the editor from the files panel's
// toolbar, its start/finish line moved up the straight by the latitude typed into the line's
// position form, the track saved to a file of its own (read back by the track reader), and the
// outing's laps timed again against the moved line. The main window is closed with the scripts
// window open; the next start brings the saved track and the new lap times back.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "road/road_views.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk {
namespace {

using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;

// About 220 m: the start/finish straight of this circuit runs north, and is longer than that.
constexpr double line_moved_by_degrees = 0.002;

std::vector<double> lap_times(RoadProgram& program, const kui::Entity<LoadedOuting>& outing) {
    std::vector<double> times;
    for (const auto& lap : testing::laps_of(program, outing))
        times.push_back((*lap.read(program.app()).lap)->duration());
    return times;
}

std::optional<telemetry::Point> current_finish(RoadProgram& program) {
    const auto* global = program.app().try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->track)
        return std::nullopt;
    return global->track->track->finish_point();
}

double metres_between(telemetry::Point a, telemetry::Point b) {
    return telemetry::haversine_distance(a, b);
}

TEST(ATrackEditorRoad, TheFinishLineMovedInTheEditorRetimesTheLapsAndIsKeptAcrossARestart) {
    ProgramHome home;
    const std::filesystem::path saved = home.documents() / "Road America.ktrck";
    std::vector<double> retimed;
    telemetry::Point moved{};
    {
        RoadProgram program(home);
        const auto outing = testing::load_vbo_with_its_track(program);
        const std::vector<double> before = lap_times(program, outing);
        const auto finish = current_finish(program);
        ASSERT_TRUE(finish);
        program.app().set_global(
            FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply,
                                       kui::App&) { reply({saved}); }});

        const auto edit = program.nodes(kui::AccessRole::button, "Edit track: ");
        ASSERT_EQ(edit.size(), 1U) << "the toolbar's edit button names the track";
        ASSERT_TRUE(program.click_node(edit.front()));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Edit Track"); }));
        ASSERT_TRUE(program.shows_text("Save As")) << "a track made from an outing has no file yet";
        program.screenshot("8_track_editor");
        // The start/finish line's row comes first; its form puts the latitude in focus.
        const auto set_position = program.nodes(kui::AccessRole::button, "Set position");
        ASSERT_FALSE(set_position.empty());
        ASSERT_TRUE(program.click_node(set_position.front()));
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.type(fmt::format("{:.7f}", finish->lat + line_moved_by_degrees));
        program.key(Qt::Key_Return);
        program.screenshot("8_finish_line_moved");

        ASSERT_TRUE(program.click_text("Save As"));
        ASSERT_TRUE(program.settle_until([&] {
            const auto now = current_finish(program);
            return !program.shows_text("Edit Track") && now &&
                   metres_between(*now, *finish) > 100.0;
        })) << "the saved track with its moved line becomes the current track";
        moved = *current_finish(program);
        EXPECT_NEAR(moved.lat, finish->lat + line_moved_by_degrees, 0.0005)
            << "the line lies on the straight where it was typed";

        // The file is the track as the editor saved it.
        const auto read = telemetry::load_track_file(saved);
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_LT(metres_between(read->finish_point(), moved), 0.01);

        // The outing's laps are timed again against the moved line.
        ASSERT_TRUE(program.settle_until([&] {
            const auto now = lap_times(program, outing);
            return now.size() == before.size() && now != before;
        })) << "the laps are timed again";
        retimed = lap_times(program, outing);
        EXPECT_NE(retimed.front(), before.front()) << "the out lap ends at the moved line";
        program.screenshot("8_laps_retimed");

        // The main window is closed while the scripts window is open.
        ASSERT_TRUE(program.click_text("Scripts"));
        ASSERT_GT(program.app().windows().size(), 1U) << "the scripts window is open";
    }

    RoadProgram again(home);
    ASSERT_TRUE(again.settle_until([&] {
        const auto listed = outings(again);
        return listed.size() == 1 && lap_times(again, listed.front()) == retimed;
    })) << "the outing comes back timed against the saved line";
    const auto finish = current_finish(again);
    ASSERT_TRUE(finish);
    EXPECT_LT(metres_between(*finish, moved), 0.01);
    again.screenshot("8_track_after_restart");
}

}  // namespace
}  // namespace kelvanor::desk
