/*
 * Offers sequences of laps to the accumulator and checks which one it keeps. Each lap is offered
 * with its position as the value to hold, so the result names the winner even among laps of equal
 * duration.
 */
#include "kelvanor-desk-model/lap_data/fastest_lap_accumulator.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;

// Every ordered comparison with NaN is false, so a plain "shorter than" would never let a number
// replace a held NaN. The NaN cases below pin that it does.
constexpr double no_duration = std::numeric_limits<double>::quiet_NaN();

struct Offered {
    LapType type;
    double duration_s;
};

// The position of the lap the accumulator keeps among those offered, none when it keeps none.
std::optional<std::size_t> kept(const std::vector<Offered>& laps) {
    FastestLapAccumulator<std::size_t> fastest;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        std::size_t position = i;
        fastest.offer(laps[i].type, laps[i].duration_s, std::move(position));
    }
    // Taking needs an rvalue: the accumulator gives up what it holds and is not used again.
    return std::move(fastest).take();
}

TEST(FastestLapAccumulator, KeepsTheFirstStrictlyShortestRegularLap) {
    const LapType regular = LapType::regular(1);
    struct Case {
        const char* name;
        std::vector<Offered> laps;
        std::optional<std::size_t> kept;
    };
    // In "shorter replaces", 92.4 is held first, 91.0 at position 1 beats it and 93.0 does not, so
    // 1 is kept. Laps of other kinds are passed over but still count as positions.
    const Case cases[] = {
        {"nothing offered", {}, std::nullopt},
        {"shorter replaces", {{regular, 92.4}, {regular, 91.0}, {regular, 93.0}}, 1},
        {"equal keeps the earlier", {{regular, 92.4}, {regular, 92.4}}, 0},
        {"only in- and out-laps",
         {{LapType::of(LapKind::InLap), 50.0}, {LapType::of(LapKind::OutLap), 60.0}},
         std::nullopt},
        {"other kinds never count, however short",
         {{LapType::of(LapKind::OutLap), 1.0},
          {regular, 92.4},
          {LapType::of(LapKind::CurrentLap), 2.0},
          {LapType::of(LapKind::DiscontinuousLap), 3.0},
          {LapType::of(LapKind::OptimalLap), 4.0},
          {LapType::of(LapKind::InLap), 5.0}},
         1},
        {"a held NaN gives way to a number", {{regular, no_duration}, {regular, 95.0}}, 1},
        {"a NaN never replaces a number",
         {{regular, 95.0}, {regular, no_duration}, {regular, 96.0}},
         0},
        {"a held NaN stays against another NaN",
         {{regular, no_duration}, {regular, no_duration}},
         0},
        {"a NaN alone is still the fastest regular lap", {{regular, no_duration}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept(c.laps), c.kept) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
