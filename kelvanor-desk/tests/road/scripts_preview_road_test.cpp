// The scripts window's preview as a person reaches it: amg.ibt imported without a track (its
// finish point dialog closed), a math channel made in the New Math Channel dialog, its input
// bound to the speed in the editor, and the unsaved text previewed on the outing in the real
// analysis worker, its figures drawn in the pane.
// The main window is closed with the scripts window open and its edits unsaved: the scripts
// window asks about them, and the program ends once they are dropped; the next start finds the
// script the dialog wrote in the library and lists the same outing again.
// A VBO whose track's finish line was moved: the preview names the outing as the outings list
// does and offers the page's laps of that track.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/scripts_window/script_editor.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "road/road_views.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace kelvanor::desk {
namespace {

using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;

// The builder's derivative of its input over time, the input bound to the speed by default.
constexpr const char* speed_rate_script = R"luau(return {
    name = "Speed rate",
    kind = "math",
    inputs = {
        { name = "a", kind = "channel", default = { predefined = "speed" } },
    },
    init = function()
        return { calculus = calculus.derivative("time") }
    end,
    on_sample = function(state, sample, emit)
        for _, value in state.calculus:push(sample, sample.channels.a) do
            emit(value)
        end
    end,
    on_end = function(state, context, emit)
        for _, value in state.calculus:flush() do
            emit(value)
        end
    end,
}
)luau";

TEST(AScriptsPreviewRoad, AMathChannelMadeInTheDialogIsPreviewedOnTheOutingInTheWorker) {
    ProgramHome home;
    const std::filesystem::path script = home.script_library() / "new-math-channel.luau";
    {
        RoadProgram program(home);
        program.start_services();
        // The outing is imported as it is, one lap long.
        ASSERT_TRUE(testing::open_without_track(program, testing::testdata("ibt/amg.ibt")));

        ASSERT_TRUE(program.click_text("Scripts"));
        const auto* scripts = program.app().try_global<MathChannelManagerWindow>();
        ASSERT_TRUE(scripts && scripts->window) << "the scripts window opened";
        const kui::WindowHandle scripts_window = *scripts->window;
        program.switch_to(scripts_window, RoadProgram::newest_qwindow());
        QWindow* scripts_qwindow = program.qwindow();
        ASSERT_TRUE(program.click_text("New"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("New Math Channel"); }));
        program.screenshot("10_new_math_channel");
        ASSERT_TRUE(program.click_text("Create"));
        ASSERT_TRUE(program.settle_until([&] { return std::filesystem::exists(script); }))
            << "the dialog writes the script into the library";
        program.let_time_pass(std::chrono::seconds(10));  // the "Created" notification fades
        // The person binds the derivative to the speed in the editor, and previews the text.
        const auto* editor_text = program.find_text("return {");
        ASSERT_NE(editor_text, nullptr) << "the new script shows in the code editor";
        program.click(
            QPoint(static_cast<int>(editor_text->origin.x + 4),
                   static_cast<int>(editor_text->origin.y + editor_text->line_height / 2)));
        program.key(Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(speed_rate_script);
        program.key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(program.shows_text("Unsaved changes"));

        ASSERT_TRUE(program.click_text("Run preview"));
        const bool replayed =
            program.settle_until([&] { return program.shows_text("3371 of 3371 samples"); });
        program.screenshot("10_preview_run");
        ASSERT_TRUE(replayed) << "every sample of the outing replayed";
        EXPECT_TRUE(program.shows_text("Values"));
        // The pane names the outing it replayed as the outings list does.
        EXPECT_TRUE(program.shows_text("amg"));
        program.switch_to_main();
        program.close_main_window();
        program.switch_to(scripts_window, scripts_qwindow);
        ASSERT_TRUE(program.shows_text("Save changes to this script?"))
            << "the quit waits for the unsaved edits";
        ASSERT_TRUE(program.click_text("Discard"));
        EXPECT_TRUE(program.settle_until([&] { return program.app().quitting(); }));
    }  // the program has ended

    std::ifstream in(script);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("kind=\"math\""), std::string::npos) << "the dialog's script: " << text;
    RoadProgram again(home);
    again.start_services();
    ASSERT_TRUE(again.settle_until([&] { return outings(again).size() == 1; }))
        << "the outing comes back";
    ASSERT_TRUE(again.click_text("Scripts"));
    const auto* scripts = again.app().try_global<MathChannelManagerWindow>();
    ASSERT_TRUE(scripts && scripts->window);
    again.switch_to(*scripts->window, RoadProgram::newest_qwindow());
    EXPECT_TRUE(again.settle_until([&] { return again.shows_text("new-math-channel.luau"); }))
        << "the library lists the script";
    again.screenshot("10_library_after_restart");
}

// A person checks the new script, then previews it: one click on "Run preview" right after the
// check has finished replays it.
TEST(AScriptsPreviewRoad, OneClickOnRunPreviewRightAfterValidateReplaysTheScript) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    ASSERT_TRUE(testing::open_without_track(program, testing::testdata("ibt/amg.ibt")));

    ASSERT_TRUE(program.click_text("Scripts"));
    const auto* scripts = program.app().try_global<MathChannelManagerWindow>();
    ASSERT_TRUE(scripts && scripts->window);
    program.switch_to(*scripts->window, RoadProgram::newest_qwindow());
    ASSERT_TRUE(program.click_text("New"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("New Math Channel"); }));
    ASSERT_TRUE(program.click_text("Create"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Validate"); }));
    program.let_time_pass(std::chrono::seconds(10));  // the "Created" notification fades
    const auto* editor_text = program.find_text("return {");
    ASSERT_NE(editor_text, nullptr);
    program.click(QPoint(static_cast<int>(editor_text->origin.x + 4),
                         static_cast<int>(editor_text->origin.y + editor_text->line_height / 2)));
    program.key(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(speed_rate_script);
    program.key(Qt::Key_V, Qt::ControlModifier);
    program.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(program.settle_until([&] { return !program.shows_text("Unsaved changes"); }));

    ASSERT_TRUE(program.click_text("Validate"));
    ASSERT_TRUE(program.click_text("Run preview"));
    const bool replayed =
        program.settle_until([&] { return program.shows_text("3371 of 3371 samples"); });
    program.screenshot("10_preview_after_validate");
    EXPECT_TRUE(replayed) << "the first click replays the script";
}

// The track's finish line where the car passes `seconds` into the outing, on the same outline:
// as a person places it in the track editor.
void move_finish_line(RoadProgram& program, const kui::Entity<LoadedOuting>& outing,
                      double seconds) {
    const telemetry::Track& track = *program.app().global<GlobalTrack>().track->track;
    const telemetry::TelemetryFile& file = *outing.read(program.app()).telemetry;
    const auto sample = file.first_sample_at_time(seconds, seconds + 1.0);
    ASSERT_TRUE(sample);
    const telemetry::Point passed = *file.position_at_sample(*sample);
    std::vector<telemetry::Point> points = track.points();
    const auto nearest = std::ranges::min_element(points, {}, [&](const telemetry::Point& p) {
        return telemetry::haversine_distance(p, passed);
    });
    std::rotate(points.begin(), nearest, points.end());
    const telemetry::Point finish = points.front();
    auto moved = std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, std::move(points),
        std::vector<telemetry::Sector>{telemetry::Sector{std::nullopt, finish}}, track.name());
    track_state::set_track(CurrentTrack{.track = std::move(moved)}, false, false, program.app());
    program.app().refresh_windows();
    ASSERT_TRUE(program.settle_until([&] {
        return outing.read(program.app()).laps_track_generation ==
               program.app().global<GlobalTrack>().generation;
    })) << "the outing's laps are detected against the moved line";
}

// The preview's lap picker offers the laps the page shows for the loaded track, labelled as the
// preview labels laps, and its outing picker names the outing as the outings list does. The
// line is moved off the logger's own finish line, so the page's laps (a piece up to the line,
// one whole lap and a piece after it) are none of the two pieces the file's own timing gives.
TEST(AScriptsPreviewRoad, ThePreviewNamesTheOutingAndOffersThePagesLapsOfTheTrack) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const auto outing = testing::load_vbo_with_its_track(program);
    move_finish_line(program, outing, 5.0);
    std::vector<std::string> page_laps;
    for (const auto& lap : testing::laps_of(program, outing))
        page_laps.push_back(
            "Lap " + std::to_string(page_laps.size() + 1) +
            (lap_snapshot(program.app(), lap)->lap_type().is_regular() ? "" : " (partial)"));
    ASSERT_EQ(page_laps, (std::vector<std::string>{"Lap 1 (partial)", "Lap 2", "Lap 3 (partial)"}));

    ASSERT_TRUE(program.click_text("Scripts"));
    const auto* scripts = program.app().try_global<MathChannelManagerWindow>();
    ASSERT_TRUE(scripts && scripts->window);
    program.switch_to(*scripts->window, RoadProgram::newest_qwindow());
    ASSERT_TRUE(program.click_text("New"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("New Math Channel"); }));
    ASSERT_TRUE(program.click_text("Create"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Validate"); }));
    program.let_time_pass(std::chrono::seconds(10));  // the "Created" notification fades
    ASSERT_TRUE(program.click_text("Run preview"));
    auto manager = program.app().global<MathChannelManagerWindow>().manager->upgrade();
    ASSERT_TRUE(manager);
    const auto preview = program.app().read(*program.app().read(*manager).editor).preview;
    const std::string name = outing.read(program.app()).name;
    ASSERT_TRUE(program.settle_until([&] {
        const ScriptPreview& p = preview.read(program.app());
        return !p.lap_catalogs[0].loading && !p.lap_catalogs[0].laps->empty();
    })) << preview.read(program.app()).lap_catalogs[0].message;
    program.settle();
    program.screenshot("10_preview_named_outing");
    EXPECT_EQ(name, "25IR05_RdAm_FP1_Run05_TL");
    EXPECT_TRUE(program.shows_text(name)) << "the outing button names the outing";

    std::vector<std::string> offered;
    for (const LapChoice& lap : *preview.read(program.app()).lap_catalogs[0].laps)
        offered.push_back(lap.label);
    EXPECT_EQ(offered, page_laps) << "the lap picker's menu lists these";
}

}  // namespace
}  // namespace kelvanor::desk
