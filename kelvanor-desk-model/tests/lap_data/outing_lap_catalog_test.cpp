/*
 * Checks how the fastest regular lap is picked from a list of loaded outings. The fixture builds
 * outings from laps of chosen length and kind, and each query walks the outings as they stand at
 * that moment. Disabled outings and laps of other kinds are given the shortest times, so a missing
 * filter would show up as a wrong winner.
 */
#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"

#include <gtest/gtest.h>

#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;

// The fixture's straight laps last one second less than their sample count.
telemetry::LapPtr lap_lasting(double seconds, LapType type = LapType::regular(1)) {
    // One sample more than the seconds wanted: 92 seconds takes 93 samples. The cast drops a
    // fraction, so 92.5 would give the same lap as 92.
    auto lap = std::make_shared<telemetry::Lap>(
        *testing::straight_lap(static_cast<std::size_t>(seconds) + 1));
    lap->kind = type;
    return lap;
}

struct FastestRegularLapTest : ::testing::Test {
    kui::TestApp app;
    std::vector<kui::Entity<LoadedOuting>> outings;

    void SetUp() override { install_lap_data_updates(app); }

    // The returned reference points into outings, and a later add may reallocate that vector. The
    // tests therefore reach outings by index, which is the order of the add calls.
    const kui::Entity<LoadedOuting>& add(std::vector<telemetry::LapPtr> laps, bool enabled = true) {
        LoadedOuting outing{.name = "outing " + std::to_string(outings.size())};
        outing.enabled = enabled;
        for (auto& lap : laps)
            outing.laps.push_back(create_outing_lap(app, std::move(lap), 0));
        return outings.emplace_back(app.app().new_entity_with(std::move(outing)));
    }
    const kui::Entity<RevisionedLap>& lap(std::size_t outing, std::size_t index) {
        return outings.at(outing).read(app).laps.at(index);
    }
    std::optional<OutingLap> fastest() { return fastest_regular_lap(outings, app); }
};

TEST_F(FastestRegularLapTest, TheFirstShortestRegularLapOfTheEnabledOutingsWins) {
    add({lap_lasting(50)}, false);  // the shortest, in an outing that takes part in no view
    add({lap_lasting(94), lap_lasting(92), lap_lasting(92)});
    // The laps of 20, 10 and 5 seconds are shorter but not regular, which leaves 92 and a tie with
    // the outing before.
    add({lap_lasting(20, LapType::of(LapKind::InLap)),
         lap_lasting(10, LapType::of(LapKind::OutLap)),
         lap_lasting(5, LapType::of(LapKind::CurrentLap)), lap_lasting(92)});
    const auto found = fastest();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->outing, outings[1]);
    EXPECT_EQ(found->lap, lap(1, 1)) << "of equal laps, the earlier one in walk order";

    // 91 beats 92 although it comes last, so a later outing wins when its lap is strictly shorter.
    add({lap_lasting(91)});
    const auto later = fastest();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->outing, outings[3]);
    EXPECT_EQ(later->lap, lap(3, 0));
}

TEST_F(FastestRegularLapTest, NoneWithoutARegularLapOfAnEnabledOuting) {
    EXPECT_EQ(fastest(), std::nullopt) << "no outing loaded";
    // The outings add up through this test: the last check sees this disabled outing and the
    // enabled one together.
    add({lap_lasting(90), lap_lasting(80)}, false);
    EXPECT_EQ(fastest(), std::nullopt) << "regular laps only in a disabled outing";
    add({lap_lasting(30, LapType::of(LapKind::InLap)),
         lap_lasting(40, LapType::of(LapKind::OutLap))});
    EXPECT_EQ(fastest(), std::nullopt) << "an in-lap and an out-lap only";
}

}  // namespace
}  // namespace kelvanor::desk
