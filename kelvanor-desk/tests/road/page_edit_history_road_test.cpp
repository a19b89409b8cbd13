// The road of the workspace history over a page's own edits: rows and widgets added from the
// page's "Add Row" control and a widget's header toggle, each made as a person makes it, then
// taken back by one Ctrl+Z and brought back by Ctrl+Shift+Z, alone, whatever came before it.

#include <gtest/gtest.h>

#include <functional>

#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::click_text_on_top;
using testing::open_page_add_row;
using testing::press_dialog_add;
using testing::ProgramHome;
using testing::RoadProgram;

// What the workspace keeps of its pages.
application::Json kept_pages(RoadProgram& program) {
    return testing::kept_workspace(program)["layout"];
}

struct PageEdit {
    const char* name;
    std::function<bool(RoadProgram&)> make;
};

TEST(APageEditHistoryRoad, EachEditOfThePageIsUndoneAloneAndRedone) {
    ProgramHome home;
    RoadProgram program(home);
    const auto add_page = program.nodes(kui::AccessRole::button, "Add Page");
    ASSERT_FALSE(add_page.empty());
    ASSERT_TRUE(program.click_node(add_page.front()));
    ASSERT_TRUE(click_text_on_top(program, "Empty Page"));
    ASSERT_TRUE(program.settle_until([&] { return testing::active_page_name(program) != ""; }));

    const std::vector<PageEdit> edits = {
        {"a plot row of Speed",
         [](RoadProgram& p) {
             return open_page_add_row(p) && click_text_on_top(p, "Plot row") &&
                    p.settle_until([&] { return p.shows_text("Add Plot"); }) &&
                    testing::type_dialog_channel(p, "Speed") && press_dialog_add(p);
         }},
        {"an events widget row",
         [](RoadProgram& p) {
             return open_page_add_row(p) && click_text_on_top(p, "Widget row") &&
                    click_text_on_top(p, "Events");
         }},
        {"the preconfigured plot row",
         [](RoadProgram& p) {
             return open_page_add_row(p) && click_text_on_top(p, "Preconfigured widgets") &&
                    click_text_on_top(p, "Brake + Throttle");
         }},
        {"a track map through its dialog",
         [](RoadProgram& p) {
             return open_page_add_row(p) && click_text_on_top(p, "Widget row") &&
                    click_text_on_top(p, "Track map") &&
                    p.settle_until([&] { return p.shows_text("Add Track Map"); }) &&
                    press_dialog_add(p);
         }},
        {"the track map following the car",
         [](RoadProgram& p) {
             // The header's buttons show while the pointer is over the widget.
             const kui::TextPrimitive* title = p.find_text("Track Map");
             if (title == nullptr)
                 return false;
             p.move(QPoint(static_cast<int>(title->origin.x + 40),
                           static_cast<int>(title->origin.y + 40)));
             p.settle();
             return testing::click_button(p, "Follow Car");
         }},
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const PageEdit& edit = edits[i];
        SCOPED_TRACE(edit.name);
        const application::Json before = kept_pages(program);
        ASSERT_TRUE(edit.make(program));
        program.settle();
        const application::Json after = kept_pages(program);
        ASSERT_TRUE(after != before) << "the edit changed the page";
        program.let_time_pass(std::chrono::seconds(1));
        program.screenshot("page_edit_history_" + std::to_string(i + 1));

        program.move(QPoint(700, 60));  // off the page's menus and headers, as after the edit
        program.key(Qt::Key_Z, Qt::ControlModifier);
        program.settle();
        EXPECT_TRUE(kept_pages(program) == before) << "one undo takes back this edit and no other";
        program.let_time_pass(std::chrono::seconds(1));
        program.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        program.settle();
        EXPECT_TRUE(kept_pages(program) == after) << "redo brings it back";
        program.let_time_pass(std::chrono::seconds(1));
    }
}

}  // namespace
}  // namespace kelvanor::desk
