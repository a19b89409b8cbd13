#include "kelvanor-desk/components/fractional_stack/fractional_stack.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

void expect_fractions(const StackFractions& stack, std::vector<float> expected, const char* name) {
    ASSERT_EQ(stack.fractions.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(stack.fractions[i], expected[i], 1e-6) << name << " child " << i;
}

TEST(FractionalStack, ABoundaryMovesWithinTheLimits) {
    struct Case {
        const char* name;
        StackFractions stack;
        std::size_t handle;
        float delta;
        float applied;
        std::vector<float> after;
    };
    const std::vector<Case> cases = {
        {"interior towards the end, held at the minimum",
         {{0.3F, 0.3F, 0.4F}, {0, 0, 0}, 0.1F, true},
         0,
         0.5F,
         0.2F,
         {0.5F, 0.1F, 0.4F}},
        {"interior towards the start",
         {{0.3F, 0.3F, 0.4F}, {0, 0, 0}, 0.1F, true},
         1,
         -0.1F,
         -0.1F,
         {0.3F, 0.2F, 0.5F}},
        {"an overflowing child grows past its neighbour's minimum",
         {{0.3F, 0.3F}, {1, 0}, 0.1F, false},
         0,
         0.5F,
         0.5F,
         {0.8F, 0.1F}},
        {"the last boundary of a filled stack stays",
         {{0.5F, 0.5F}, {0, 0}, 0.1F, true},
         1,
         0.2F,
         0.0F,
         {0.5F, 0.5F}},
        {"the last boundary grows into the free space only",
         {{0.2F, 0.3F}, {0, 0}, 0.1F, false},
         1,
         0.9F,
         0.5F,
         {0.2F, 0.8F}},
        {"the last boundary of an overflowing child grows freely",
         {{0.2F, 0.3F}, {0, 1}, 0.1F, false},
         1,
         0.9F,
         0.9F,
         {0.2F, 1.2F}},
        {"the last boundary shrinks to the minimum",
         {{0.2F, 0.3F}, {0, 0}, 0.1F, false},
         1,
         -0.5F,
         -0.2F,
         {0.2F, 0.1F}},
        {"a negligible move changes nothing",
         {{0.5F, 0.5F}, {0, 0}, 0.1F, true},
         0,
         0.00005F,
         0.0F,
         {0.5F, 0.5F}},
        {"a handle past the children changes nothing",
         {{0.5F, 0.5F}, {0, 0}, 0.1F, true},
         2,
         0.1F,
         0.0F,
         {0.5F, 0.5F}},
    };
    for (Case c : cases) {
        EXPECT_NEAR(resize_stack_handle(c.stack, c.handle, c.delta), c.applied, 1e-6) << c.name;
        expect_fractions(c.stack, c.after, c.name);
    }
}

TEST(FractionalStack, HandlesSitAtTheRunningSums) {
    const std::vector<float> fractions = {0.3F, 0.3F, 0.4F};
    const auto filled = stack_handle_positions(fractions, true);
    ASSERT_EQ(filled.size(), 2U);
    EXPECT_NEAR(filled[1], 0.6F, 1e-6);
    const auto open = stack_handle_positions(fractions, false);
    ASSERT_EQ(open.size(), 3U);
    EXPECT_NEAR(open[2], 1.0F, 1e-6);
    EXPECT_TRUE(stack_handle_positions({}, true).empty());
}

TEST(FractionalStack, MovingBackPaysTheOvershootOffBeforeTheHandleFollows) {
    StackFractions stack{{0.3F, 0.3F, 0.4F}, {0, 0, 0}, 0.1F, true};
    StackDragState drag;
    drag.bounds = kui::Bounds{{0, 0}, {100, 1000}};
    drag.start(0);
    EXPECT_FALSE(drag.step({0, 300}, false)) << "the first move only takes the position";
    const auto down = drag.step({0, 800}, false);
    ASSERT_TRUE(down);
    EXPECT_NEAR(*down, 0.5F, 1e-6);
    drag.applied(*down, resize_stack_handle(stack, 0, *down));
    expect_fractions(stack, {0.5F, 0.1F, 0.4F}, "held at the minimum");
    EXPECT_NEAR(drag.residual, 0.3F, 1e-6);
    // Back by 0.3: the overshoot is paid off and the fractions stay.
    EXPECT_FALSE(drag.step({0, 500}, false));
    EXPECT_NEAR(drag.residual, 0.0F, 1e-6);
    expect_fractions(stack, {0.5F, 0.1F, 0.4F}, "after moving back");
    // Further back the handle follows again.
    const auto up = drag.step({0, 400}, false);
    ASSERT_TRUE(up);
    drag.applied(*up, resize_stack_handle(stack, 0, *up));
    expect_fractions(stack, {0.4F, 0.2F, 0.4F}, "following again");
    EXPECT_FALSE(drag.step({0, 400.05F}, false)) << "less than 0.0001 of the length";
}

TEST(FractionalStack, ADragNeedsAPaintedStack) {
    StackDragState drag;
    drag.start(0);
    EXPECT_FALSE(drag.step({0, 10}, false));
    EXPECT_FALSE(drag.step({0, 50}, false));
    drag.bounds = kui::Bounds{{0, 0}, {0, 0}};
    EXPECT_FALSE(drag.step({0, 90}, true)) << "zero extent";
}

}  // namespace
}  // namespace kelvanor::desk
