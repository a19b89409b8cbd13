// The scripts window's preview as a person reaches it: amg.ibt imported without a track (its
// finish point dialog closed), a math channel made in the New Math Channel dialog, its input
// bound to the speed in the editor, and the unsaved text previewed on the outing in the real
// analysis worker, its figures drawn in the pane.
// The main window is closed with the scripts window open and its edits unsaved: the scripts
// window asks about them, and the program ends once they are dropped; the next start finds the
// script the dialog wrote in the library and lists the same outing again.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "road/road_views.hpp"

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
        // A recorded outing is published by its identity and channels, without a name of its
        // own: the pane offers the outing it replayed as an outing.
        EXPECT_TRUE(program.shows_text("Outing"));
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

}  // namespace
}  // namespace kelvanor::desk
