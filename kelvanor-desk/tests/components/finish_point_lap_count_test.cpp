#include "kelvanor-desk/components/finish_point/finish_point_lap_count.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;

std::vector<telemetry::Lap> laps_of(const std::vector<LapType>& kinds) {
    std::vector<telemetry::Lap> laps(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        laps[i].kind = kinds[i];
    return laps;
}

TEST(FinishPointLapCount, OnlyRegularLapsCount) {
    EXPECT_EQ(count_regular_laps({}, 0), 0U);
    EXPECT_EQ(count_regular_laps({}, 3), 3U) << "the starting count";
    EXPECT_EQ(
        count_regular_laps(laps_of({LapType::of(LapKind::InLap), LapType::of(LapKind::OutLap)}), 0),
        0U);
    EXPECT_EQ(count_regular_laps(
                  laps_of({LapType::of(LapKind::OutLap), LapType::regular(1), LapType::regular(1),
                           LapType::of(LapKind::CurrentLap), LapType::of(LapKind::DiscontinuousLap),
                           LapType::of(LapKind::OptimalLap)}),
                  0),
              2U)
        << "two regular laps with one number count twice";
}

}  // namespace
}  // namespace kelvanor::desk
