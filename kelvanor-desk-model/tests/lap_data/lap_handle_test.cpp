#include "kelvanor-desk-model/lap_data/lap_handle.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(ReadLapHandle, ReadsTheHeldLapOrNothingOnceReleased) {
    kui::TestApp t;
    auto lap = std::make_shared<const telemetry::Lap>();
    auto optimal = std::make_shared<const telemetry::OptimalLap>();
    auto live = t.app().new_entity_with(LiveLapEntity{.lap = lap});
    auto best = t.app().new_entity_with(OptimalLapEntity{optimal});
    auto empty_best = t.app().new_entity_with(OptimalLapEntity{});

    ReadLap got = read_lap_handle(t.app(), {live.downgrade(), live.downgrade()});
    ASSERT_TRUE(std::holds_alternative<telemetry::LapPtr>(got));
    EXPECT_EQ(std::get<telemetry::LapPtr>(got), lap);
    got = read_lap_handle(t.app(), {best.downgrade(), std::nullopt});
    ASSERT_TRUE((std::holds_alternative<std::shared_ptr<const telemetry::OptimalLap>>(got)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        read_lap_handle(t.app(), {empty_best.downgrade(), std::nullopt})));

    kui::WeakEntity<LiveLapEntity> gone = live.downgrade();
    { auto drop = std::move(live); }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read_lap_handle(t.app(), {gone, {}})));
}

TEST(ReadLapHandleDeathTest, ALiveLapEntityWithoutALapIsABug) {
    kui::TestApp t;
    auto live = t.app().new_entity_with(LiveLapEntity{});
    EXPECT_DEATH((void)read_lap_handle(t.app(), {live.downgrade(), std::nullopt}),
                 "live lap entity");
}

}  // namespace
}  // namespace kelvanor::desk
