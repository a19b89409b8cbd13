// The page's "Add Row" control as a person meets it: it shows while the pointer is near the
// page's foot, and goes again once the pointer has left the page, whichever way it went.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "road/road_views.hpp"

#include <QCoreApplication>
#include <QEvent>

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;

bool shows_add_row(RoadProgram& program) {
    return !program.nodes(kui::AccessRole::button, "Add Row").empty();
}

// Walks the pointer up from the window's foot over the page until "Add Row" shows.
bool reveal_add_row(RoadProgram& program) {
    for (int y = 890; y > 100; y -= 10) {
        program.move(QPoint(700, y));
        if (shows_add_row(program))
            return true;
    }
    return false;
}

TEST(APageAddRowRoad, TheControlGoesWhenThePointerLeavesThePage) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_FALSE(testing::page_plots(program).empty()) << "the first page has rows";

    const struct {
        std::string name;
        std::function<void(RoadProgram&)> leave;
    } ways[] = {
        {"onto the files panel", [](RoadProgram& p) { p.move(QPoint(120, 450)); }},
        {"out of the window",
         [](RoadProgram& p) {
             QEvent left(QEvent::Leave);
             QCoreApplication::sendEvent(p.qwindow(), &left);
             p.settle();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(reveal_add_row(program)) << "the foot of the page shows the control";
        way.leave(program);
        program.let_time_pass(std::chrono::milliseconds(500));
        EXPECT_FALSE(shows_add_row(program)) << "nothing of it stays over the last row";
    }
    program.screenshot("add_row_after_leaving");
}

}  // namespace
}  // namespace kelvanor::desk
