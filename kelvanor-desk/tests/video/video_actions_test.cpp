/*
 * Pins down how the video actions sit in a kui::ActionRegistry. The first test fills a fresh
 * registry, builds every registered name from several kinds of JSON and compares the results, so
 * the payload can't affect an action's identity. The second reads the registration list directly,
 * because its order is lost in the registry's name list.
 */
#include "kelvanor-desk/video/video_actions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelvanor::desk::actions {
namespace {

TEST(VideoActions, EachBuildsFromAnyJsonAndEqualsOnlyItsOwnType) {
    kui::ActionRegistry registry;
    register_video_actions(registry);
    // The names are expected in alphabetical order, not in the order of registration that the
    // second test checks.
    EXPECT_EQ(registry.names(),
              (std::vector<std::string>{"actions::MuteUnmute", "actions::PlayPause",
                                        "actions::SkipBack", "actions::SkipForward"}));
    // Null, an empty object, an object with unknown keys, a string and a number: none may make the
    // build fail or change the result.
    const nlohmann::json inputs[] = {
        nullptr, nlohmann::json::object(), {{"speed", 2}, {"anything", {1, 2}}}, "text", 7};
    for (const std::string& name : registry.names()) {
        auto first = registry.build(name, inputs[0]);
        // Must stop the test here, since first is dereferenced below and serves as the reference
        // for the other builds.
        ASSERT_TRUE(first) << name;
        EXPECT_EQ((*first)->name(), name);
        for (const nlohmann::json& input : inputs) {
            auto built = registry.build(name, input);
            ASSERT_TRUE(built) << name << " " << input.dump();
            EXPECT_TRUE((*built)->equals(**first)) << name;
            EXPECT_TRUE((*built)->boxed_clone()->equals(**first));
        }
    }
    EXPECT_TRUE(SkipBack{}.equals(SkipBack{}));
    EXPECT_FALSE(SkipBack{}.equals(SkipForward{}));
    EXPECT_FALSE(PlayPause{}.equals(MuteUnmute{}));
    EXPECT_EQ(registry.find("actions::PlayPause")->type, std::type_index(typeid(PlayPause)));
}

TEST(VideoActions, RegistrationsComeInTheirFixedOrder) {
    std::vector<std::string> names;
    for (const auto& r : video_action_registrations())
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"actions::SkipBack", "actions::PlayPause",
                                               "actions::MuteUnmute", "actions::SkipForward"}));
}

}  // namespace
}  // namespace kelvanor::desk::actions
