// The windows the program publishes follow what the window system tells the real window: a
// move and an activation change reach the catalog as they happen, not at some later look.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "road/road_program.hpp"

#include <QCoreApplication>
#include <QWindow>

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;
using Json = nlohmann::json;

Json main_view(RoadProgram& program) {
    const Json document = Json::parse(program.windows_document());
    for (const Json& view : document["windows"])
        if (view["role"] == "workspace")
            return view;
    return nullptr;
}

// Qt hands the window system's news to the window; no clock moves meanwhile.
void deliver_window_events(RoadProgram& program) {
    QCoreApplication::processEvents();
    program.settle();
}

TEST(TheWindowsArea, FollowsAMoveAndAnActivationChangeAsTheWindowReportsThem) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const Json before = main_view(program);
    ASSERT_FALSE(before.is_null());

    const std::uint64_t at_start = program.windows_revision();
    const int x = static_cast<int>(before["bounds"][0].get<float>());
    const int y = static_cast<int>(before["bounds"][1].get<float>());
    program.qwindow()->setPosition(x + 40, y + 30);
    deliver_window_events(program);
    const Json moved = main_view(program);
    EXPECT_EQ(moved["id"], before["id"]);
    EXPECT_EQ(moved["bounds"][0].get<float>(), static_cast<float>(x + 40));
    EXPECT_EQ(moved["bounds"][1].get<float>(), static_cast<float>(y + 30));
    EXPECT_EQ(moved["bounds"][2], before["bounds"][2]) << "a move keeps the size";
    EXPECT_GT(program.windows_revision(), at_start);

    // Another window takes the activation, then the main window takes it back.
    QWindow other;
    other.resize(200, 100);
    other.show();
    other.requestActivate();
    deliver_window_events(program);
    EXPECT_EQ(main_view(program)["active"], false);
    program.qwindow()->requestActivate();
    deliver_window_events(program);
    const Json active = main_view(program);
    EXPECT_EQ(active["active"], true);
    EXPECT_EQ(active["id"], before["id"]);

    const std::uint64_t settled = program.windows_revision();
    deliver_window_events(program);
    EXPECT_EQ(program.windows_revision(), settled) << "nothing changed, nothing published";
}

}  // namespace
}  // namespace kelvanor::desk
