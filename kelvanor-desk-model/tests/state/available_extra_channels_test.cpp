/*
 * Checks that the channel list drops repeated pairs without disturbing sets already handed out,
 * and that aggregation choices are searched without regard to case.
 */
#include "kelvanor-desk-model/state/available_extra_channels.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::scripting::AggregationChoice;
using telemetry::scripting::ScriptedAggregation;

TEST(AvailableExtraChannels, EachPairIsAddedOnceAndAnEarlierHolderKeepsItsSet) {
    AvailableExtraChannels channels;
    // Name and source together identify a channel: of three pairs, the repeated one is dropped and
    // the size and change count both reach 2.
    add_available_channels(channels, {{"Speed", "GPS"}, {"Speed", "GPS"}, {"Speed", "Wheel"}});
    EXPECT_EQ(channels.channels,
              (std::vector<RecordedChannelItem>{{"Speed", "GPS"}, {"Speed", "Wheel"}}));
    EXPECT_EQ(channels.size, 2U);
    EXPECT_EQ(channels.changes, 2U);
    // Keeps the current set alive, so the next addition must put its three entries in a new set
    // and leave this one at two.
    const auto held = channels.members;
    add_available_channels(channels, {{"Brake", "Pedal"}});
    EXPECT_EQ(held->size(), 2U) << "the earlier holder's set is unchanged";
    EXPECT_EQ(channels.members->size(), 3U);
}

TEST(AvailableExtraChannels, ChoicesMatchCaseBlind) {
    auto script = std::make_shared<ScriptedAggregation>();
    script->name = std::make_shared<const std::string>("Tyre energy");
    script->description = std::make_shared<const std::string>("Sums the lateral load");
    const AggregationChoice scripted{.value =
                                         telemetry::scripting::SharedScriptedAggregation(script)};
    EXPECT_TRUE(aggregation_choice_matches(scripted, "\u0192")) << "the script mark";
    EXPECT_TRUE(aggregation_choice_matches(scripted, "LATERAL")) << "its description";
    EXPECT_FALSE(aggregation_choice_matches(scripted, "median"));
    const AggregationChoice builtin{.value = telemetry::Aggregation::Median};
    // Part of a built-in name is enough, and an empty search matches, so a list is unfiltered
    // until something is typed.
    EXPECT_TRUE(aggregation_choice_matches(builtin, "MED"));
    EXPECT_TRUE(aggregation_choice_matches(builtin, ""));
}

}  // namespace
}  // namespace kelvanor::desk
