/*
 * Checks the rule that shows or hides the add-row control from plain geometry, with no window. A
 * test sets the page, the end of the rows and the pointer in a state, calls the update, and
 * compares the flags it leaves there. The state carries the earlier answer into the next call, so
 * the order of calls matters: both the reveal zone and the size of the room depend on what held
 * before.
 */
#include "kelvanor-desk/page/add_row_reveal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvanor::desk {
namespace {

// A page 500 pixels high at the top of the window whose rows end `free` pixels above its bottom.
AddRowReveal page_with_free_space(float free) {
    AddRowReveal state;
    state.page = {0.0F, 0.0F, 800.0F, 500.0F};
    state.rows = RevealRect{0.0F, 0.0F, 800.0F, 500.0F - free};
    return state;
}

void point_at(AddRowReveal& state, float above_bottom) {
    // Window y grows downwards: 15 above the bottom is y 485, and -1 is y 501, just outside the
    // page.
    state.pointer = std::pair{100.0F, 500.0F - above_bottom};
}

TEST(AddRowReveal, TheControlShowsNearTheBottomWithHysteresis) {
    struct Step {
        float above_bottom;
        bool revealed;
        bool changed;
    };
    struct Case {
        std::string name;
        float free;
        bool start_revealed;
        std::vector<Step> steps;
    };
    // With 10 pixels free, 15 lies inside the 16 pixel zone and reveals. 18 keeps whatever held
    // before, and 20 hides again. With 60 free, 55 reveals although it is far outside the narrow
    // zone.
    const std::vector<Case> cases = {
        {"narrow zone reveals below 16", 10.0F, false, {{15.0F, true, true}, {15.5F, true, false}}},
        {"hidden at 18 stays hidden", 10.0F, false, {{18.0F, false, false}}},
        {"shown at 18 stays shown, leaves at 20",
         10.0F,
         true,
         {{18.0F, true, false}, {20.0F, false, true}}},
        {"large room reveals over the free space", 60.0F, false, {{55.0F, true, true}}},
        {"above the page bottom only", 10.0F, false, {{-1.0F, false, false}}},
    };
    for (const auto& c : cases) {
        AddRowReveal state = page_with_free_space(c.free);
        state.revealed = c.start_revealed;
        // Starts the room flag in agreement with the free space, so that the steps test the
        // pointer alone.
        state.room_below = c.free >= 44.0F;
        for (const auto& step : c.steps) {
            point_at(state, step.above_bottom);
            EXPECT_EQ(update_add_row_reveal(state), step.changed)
                << c.name << " at " << step.above_bottom;
            EXPECT_EQ(state.revealed, step.revealed) << c.name << " at " << step.above_bottom;
        }
    }
}

TEST(AddRowReveal, FreeSpaceCountsAsLargeFrom44UntilItDropsBelow40) {
    // 42 lies between the two limits, so the flag keeps its starting value of false.
    AddRowReveal state = page_with_free_space(42.0F);
    point_at(state, 30.0F);
    update_add_row_reveal(state);
    EXPECT_FALSE(state.room_below);
    EXPECT_FALSE(state.revealed) << "the zone is 16 pixels while the room is small";

    // Now 44 pixels are free, and the unmoved pointer at 30 falls inside the larger zone.
    state.rows->height = 500.0F - 44.0F;
    update_add_row_reveal(state);
    EXPECT_TRUE(state.room_below);
    EXPECT_TRUE(state.revealed);

    state.rows->height = 500.0F - 42.0F;
    update_add_row_reveal(state);
    EXPECT_TRUE(state.room_below) << "42 pixels still count once 44 was reached";
    state.rows->height = 500.0F - 39.0F;
    update_add_row_reveal(state);
    EXPECT_FALSE(state.room_below);
}

TEST(AddRowReveal, HoldAndControlKeepItShownAndAZeroScaleDividesByTheSmallestOne) {
    AddRowReveal held = page_with_free_space(10.0F);
    *held.hold = true;
    EXPECT_TRUE(update_add_row_reveal(held));
    EXPECT_TRUE(held.revealed);

    AddRowReveal over = page_with_free_space(10.0F);
    over.revealed = true;
    // The pointer is inside this rectangle but 290 pixels above the page bottom, so the control
    // alone keeps it shown.
    over.control = RevealRect{90.0F, 200.0F, 60.0F, 20.0F};
    over.pointer = std::pair{100.0F, 210.0F};
    EXPECT_FALSE(update_add_row_reveal(over));
    EXPECT_TRUE(over.revealed);

    // At the smallest scale 10 free pixels are a vast room, and the pointer lies inside it.
    AddRowReveal unscaled = page_with_free_space(10.0F);
    unscaled.scale = 0.0F;
    point_at(unscaled, 1.0F);
    EXPECT_TRUE(update_add_row_reveal(unscaled));
    // The telling check: a pointer 1 pixel up would also reveal in the narrow zone, but 10 free
    // pixels count as large only through the scale.
    EXPECT_TRUE(unscaled.room_below);
    EXPECT_TRUE(unscaled.revealed);
}

}  // namespace
}  // namespace kelvanor::desk
