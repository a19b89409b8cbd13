/*
 * Checks the ids, labels, icons and selection of the three cursor mode buttons, whose ids end in
 * the name passed in.
 */
#include "kelvanor-desk/files_panel/cursor_mode_buttons.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// A mode number is not a button's place in the row: mode 0 selects the second button and mode 2
// the first, so reordering must keep this mapping.
TEST(CursorModeButtons, ThreeButtonsInDisplayOrderWithTheCurrentModeSelected) {
    const auto buttons = cursor_mode_buttons("files", 0);
    ASSERT_EQ(buttons.size(), 3U);
    EXPECT_EQ(buttons[0].id, "track-distance-toolbox-files");
    EXPECT_EQ(buttons[0].label, "Track Distance cursor");
    EXPECT_EQ(buttons[1].id, "laptime-toolbox-files");
    EXPECT_EQ(buttons[1].label, "Laptime cursor");
    EXPECT_EQ(buttons[2].id, "distance-toolbox-files");
    EXPECT_EQ(buttons[2].label, "Distance cursor");
    EXPECT_FALSE(buttons[0].selected);
    EXPECT_TRUE(buttons[1].selected);
    EXPECT_FALSE(buttons[2].selected);
    EXPECT_NE(buttons[0].icon, buttons[1].icon);
    EXPECT_NE(buttons[1].icon, buttons[2].icon);
    EXPECT_TRUE(cursor_mode_buttons("files", 2)[0].selected);
}

}  // namespace
}  // namespace kelvanor::desk
