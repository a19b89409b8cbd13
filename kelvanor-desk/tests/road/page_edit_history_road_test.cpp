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

// A choice in one of the "Add Row" menu's submenus leaves the menu open, over the page the undo
// and redo then change in place; the person closes it with its button before going on.
bool close_add_row_menu(RoadProgram& program) {
    if (!program.shows_text("Plot row"))
        return true;
    const auto add_row = program.nodes(kui::AccessRole::button, "Add Row");
    return !add_row.empty() && program.click_node(add_row.front()) &&
           !program.shows_text("Plot row");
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
                    click_text_on_top(p, "Events") && close_add_row_menu(p);
         }},
        {"the preconfigured plot row",
         [](RoadProgram& p) {
             return open_page_add_row(p) && click_text_on_top(p, "Preconfigured widgets") &&
                    click_text_on_top(p, "Brake + Throttle") && close_add_row_menu(p);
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

std::vector<kui::EntityId> plot_views(RoadProgram& program) {
    std::vector<kui::EntityId> views;
    for (const auto& plot : testing::page_plots(program))
        views.push_back(plot.id());
    return views;
}

// A change of the page taken back and brought back leaves the page the person works with in
// place: the plot they expanded stays expanded, and every plot keeps its view.
TEST(APageEditHistoryRoad, UndoAndRedoOfAPageChangeKeepTheExpandedPlotAndThePlotsViews) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_EQ(testing::active_page_name(program), "Basic Telemetry");
    program.let_time_pass(std::chrono::seconds(1));  // the page as it opened is the history's base
    const auto rename = program.nodes(kui::AccessRole::button, "Rename");
    ASSERT_FALSE(rename.empty());
    ASSERT_TRUE(program.click_node(rename.front()));
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.type("Laps");
    program.key(Qt::Key_Return);
    ASSERT_EQ(testing::active_page_name(program), "Laps");
    program.let_time_pass(std::chrono::seconds(1));

    const auto page = testing::active_page(program);
    const auto plots = testing::page_plots(program);
    ASSERT_TRUE(page && plots.size() >= 2);
    const auto first = plots.front().read(program.app()).measured_bounds();
    ASSERT_TRUE(first);
    program.move(QPoint(static_cast<int>(first->center().x), static_cast<int>(first->center().y)));
    program.key(Qt::Key_F);
    ASSERT_EQ(page->read(program.app()).selected_item, plots.front().id()) << "expanded";
    const std::vector<kui::EntityId> views = plot_views(program);

    struct Step {
        const char* name;
        Qt::KeyboardModifiers keys;
        const char* page_name;
    };
    for (const Step& step : {Step{"undo", Qt::ControlModifier, "Basic Telemetry"},
                             Step{"redo", Qt::ControlModifier | Qt::ShiftModifier, "Laps"}}) {
        SCOPED_TRACE(step.name);
        program.key(Qt::Key_Z, step.keys);
        ASSERT_EQ(testing::active_page_name(program), step.page_name);
        const auto shown = testing::active_page(program);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->id(), page->id()) << "the same page, changed in place";
        EXPECT_EQ(shown->read(program.app()).selected_item, plots.front().id())
            << "the plot stays expanded";
        EXPECT_EQ(plot_views(program), views) << "every plot keeps its view";
        program.let_time_pass(std::chrono::seconds(1));
    }
    program.screenshot("page_edit_history_expanded_plot_kept");
}

}  // namespace
}  // namespace kelvanor::desk
