// The menu the kit draws for a text input where the desktop shows none of its own.

#include "input/input_fixture.hpp"

#include "orsolt-ui/menu/native_context_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

// Opened by a right press near the window's right edge, the menu is pushed inside the window and
// keeps 8 px (at the 14 px root size) from its edge, as other menus do.
TEST(KitDrawnMenu, KeepsItsMarginFromTheWindowsEdges) {
    testing::InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("one two"); });
    w.focus();
    kui::MouseDownEvent right;
    right.button = kui::MouseButton::right;
    right.position = {300, w.point_at(0).y};
    w.press(right);
    ASSERT_TRUE(w.s().drawn_menu) << "the input drew its menu";
    w.draw();
    std::vector<kui::Bounds> rows;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            rows.push_back(node.bounds);
    ASSERT_FALSE(rows.empty());
    const float margin = 8.F / 14 * w.window().rem_size();
    const float width = w.window().viewport_size().width;
    // The rows lie inside the menu's 4 px padding and its 1 px border.
    const float frame = 5.F / 14 * w.window().rem_size();
    for (const kui::Bounds& row : rows)
        EXPECT_NEAR(row.right(), width - margin - frame, 0.5F);
}

}  // namespace
}  // namespace orsolt::ui
