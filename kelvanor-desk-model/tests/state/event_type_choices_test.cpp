/*
 * Checks how candidate event types are split into the chosen and the remaining ones, and how a
 * script configuration becomes a saved detector.
 */
#include "kelvanor-desk-model/state/event_type_choices.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(EventTypeChoices, TheUnchosenTypesComeOnceInByteOrder) {
    using Texts = std::vector<std::string>;
    // A candidate given twice remains once. Byte order puts "Zone" before "apex", as capitals sort
    // below small letters. Whole texts are compared, so choosing "Pit" does not remove "Pi".
    const struct {
        Texts chosen, candidates, remaining;
    } cases[] = {
        {{"Lap"}, {"Pit", "Lap", "Pit"}, {"Pit"}},
        {{}, {"Pit", "Lap", "Pit"}, {"Lap", "Pit"}},
        {{}, {"apex", "Zone"}, {"Zone", "apex"}},
        {{"Pit", "Lap"}, {"Lap", "Pi", "Pit"}, {"Pi"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto choices = build_event_type_choices(c.chosen, c.candidates);
        EXPECT_EQ(*choices.remaining, c.remaining);
        EXPECT_TRUE(std::is_sorted(choices.chosen.begin(), choices.chosen.end()));
        EXPECT_EQ(choices.counter->load(), 0U);
    }
}

TEST(EventTypeChoices, ABareDetectorBecomesAnEnabledSavedOneWithAFreshIdentity) {
    DetectorScriptConfiguration configuration{.script_name = "lib/pits.luau"};
    auto args = std::make_shared<telemetry::scripting::ScriptArgs>();
    args->emplace("threshold", telemetry::scripting::ScriptArgBinding{});
    configuration.script.args = args;
    const auto first = saved_detector_from_configuration(configuration);
    const auto second = saved_detector_from_configuration(configuration);
    // Both detectors come from the same configuration, so the id cannot be derived from its
    // content: two saved copies must stay distinguishable.
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(second.enabled);
    EXPECT_EQ(first.script_name, "lib/pits.luau");
    EXPECT_EQ(first.arguments.size(), 1U);
    EXPECT_TRUE(first.script);
}

}  // namespace
}  // namespace kelvanor::desk
