/*
 * Checks edge scrolling in two layers: the speed computed from a pointer position, and the task
 * that hands that speed to an owner at a fixed interval. The fixture's update feeds a pointer y
 * into the shared state and the task slot; advancing the test clock then makes the task call the
 * owner's tick, which records the speed. Time passes only through the clock, so the tick counts
 * are exact.
 */
#include "orsolt-ui/scroll/auto_scroll.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

TEST(AutoScrollSpeed, GrowsWithTheDepthInTheEdgeZoneUpToItsCap) {
    struct Case {
        const char* name;
        float y;
        float top;
        float height;
        std::optional<float> speed;
    };
    // Speed is 12 plus 52 * depth / 96, capped at 64 from a depth of 96. The zone starts 16 px
    // inside the box: y 185 of 200 is 1 px past 184. Negative speeds scroll towards the end.
    const float one_px = 12 + 52.f / 96;
    const Case cases[] = {
        {"1 px into the bottom zone", 185, 0, 200, -one_px},
        {"96 px into the bottom zone", 280, 0, 200, -64},
        {"far below the box", 900, 0, 200, -64},
        {"1 px into the top zone", 15, 0, 200, one_px},
        {"far above the box", -500, 0, 200, 64},
        {"between the zones", 100, 0, 200, std::nullopt},
        {"on the bottom threshold", 184, 0, 200, std::nullopt},
        {"a box shorter than two zones scrolls towards the end", 10, 0, 20, -(12 + 52 * 6.f / 96)},
        {"a box placed lower in the window", 315, 300, 200, one_px},
    };
    for (const Case& c : cases) {
        auto speed = auto_scroll_speed(c.y, c.top, c.height, 14);
        // Stops the test on a mismatch, so both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(speed.has_value(), c.speed.has_value()) << c.name;
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, 1e-4) << c.name;
        }
    }
    EXPECT_NEAR(*auto_scroll_speed(280 * 16.f / 14, 0, 200 * 16.f / 14, 16), -64 * 16.f / 14, 1e-3);
}

struct Owner {
    std::vector<float> ticks;
    bool keep_going = true;
    bool auto_scroll_tick(float speed, kui::Context<Owner>&) {
        // Recorded before the answer is given, so a declined tick still counts as one.
        ticks.push_back(speed);
        return keep_going;
    }
};

struct AutoScrollTask : ::testing::Test {
    // Declared first and so destroyed last, after the entity, the state and the task that depend
    // on it.
    kui::TestApp t;
    std::optional<kui::Entity<Owner>> owner = t.app().new_entity_with(Owner{});
    std::shared_ptr<AutoScrollState> state = std::make_shared<AutoScrollState>();
    kui::Task<> slot;

    void update(float y) {
        t.app().update(*owner, [&](Owner&, kui::Context<Owner>& cx) {
            auto_scroll_update(state, slot, cx, y, 0, 200, 14);
        });
        // Lets a newly started task reach its wait before a test moves the clock.
        t.run_until_parked();
    }
    const std::vector<float>& ticks() { return t.app().read(*owner).ticks; }
};

TEST_F(AutoScrollTask, TicksEvery16MsWithTheLatestSpeedUntilStopped) {
    update(185);
    EXPECT_EQ(state->active, 1);
    t.advance_clock(std::chrono::milliseconds(15));
    EXPECT_TRUE(ticks().empty());
    t.advance_clock(std::chrono::milliseconds(1));
    ASSERT_EQ(ticks().size(), 1u);
    update(400);  // the same task reads the new speed
    t.advance_clock(std::chrono::milliseconds(16));
    // Exactly two ticks also show that the second update did not start another task beside the
    // first.
    ASSERT_EQ(ticks().size(), 2u);
    EXPECT_FLOAT_EQ(ticks()[1], -64);
    // Back between the zones: stopped at once, and a tick already waiting never runs.
    t.advance_clock(std::chrono::milliseconds(8));
    update(100);
    EXPECT_EQ(state->active, 0);
    EXPECT_FALSE(slot.valid());
    t.advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(ticks().size(), 2u);
    // Moving in again starts a new task.
    update(10);
    t.advance_clock(std::chrono::milliseconds(16));
    ASSERT_EQ(ticks().size(), 3u);
    EXPECT_GT(ticks()[2], 0);
}

TEST_F(AutoScrollTask, EndsQuietlyWhenTheOwnerGoesOrDeclines) {
    update(185);
    t.app().update(*owner, [](Owner& o, kui::Context<Owner>&) { o.keep_going = false; });
    t.advance_clock(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks().size(), 1u) << "a tick that returns false ends the task";

    auto_scroll_stop(*state, slot);
    update(185);
    // The owner is dropped while a tick is pending. The fixture's update and ticks dereference it,
    // so neither may be called after this.
    owner.reset();
    t.advance_clock(std::chrono::milliseconds(50));
    SUCCEED() << "no tick reached a released owner";
}

}  // namespace
}  // namespace orsolt::ui
