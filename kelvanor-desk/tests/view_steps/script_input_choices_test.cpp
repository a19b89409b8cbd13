/*
 * Checks two helpers for script inputs: one finds the first setting that scripts ask for and the
 * settings lack, the other builds the JSON list of channels to choose from. Order matters in both,
 * as scripts are searched in sequence and predefined channels go ahead of recorded ones.
 */
#include "kelvanor-desk-model/math_channels/script_input_choices.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace scripting = telemetry::scripting;

// Puts a channel input ahead of the number inputs, so a search for settings also has to pass over
// an input that has none.
scripting::SharedScriptMeta script_with_settings(std::vector<std::string> names) {
    auto meta = std::make_shared<scripting::ScriptMeta>();
    meta->inputs.push_back(
        {.name = "speed", .description = {}, .kind = scripting::ChannelInputDecl{}});
    for (auto& name : names) {
        scripting::NumberInputDecl number;
        number.setting = std::move(name);
        meta->inputs.push_back({.name = "n", .description = {}, .kind = number});
    }
    return meta;
}

TEST(ScriptInputChoices, TheFirstSettingNoScriptSettingDefines) {
    // The leading null must be skipped without ending the search.
    const scripting::SharedScriptMeta scripts[] = {nullptr, script_with_settings({"mass"}),
                                                   script_with_settings({"drag"})};
    scripting::ScriptSettings settings;
    EXPECT_EQ(first_missing_script_setting(scripts, settings), "mass");
    // A default value is enough, because what counts is that the key is present.
    settings["mass"] = {};
    EXPECT_EQ(first_missing_script_setting(scripts, settings), "drag");
    settings["drag"] = {};
    EXPECT_EQ(first_missing_script_setting(scripts, settings), std::nullopt);
}

TEST(ScriptInputChoices, PredefinedChannelsComeFirstAndAtMost256InAll) {
    // "Speed" occurs in both lists and both entries stay, told apart by their binding and by the
    // system name in the label.
    const PredefinedPreviewChannel predefined[] = {{"Speed", "km/h"}, {"Gear", ""}};
    const RecordedPreviewChannel recorded[] = {{"GPS", "Speed", "km/h"}, {"GPS", "Heading", ""}};
    const auto choices = aggregation_channel_choices(predefined, recorded);
    EXPECT_EQ(
        choices.dump(),
        R"j([{"binding":{"predefined":"Speed"},"label":"Speed (km/h)"},)j"
        R"j({"binding":{"predefined":"Gear"},"label":"Gear"},)j"
        R"j({"binding":{"channel":{"system":"GPS","name":"Speed"}},"label":"GPS / Speed (km/h)"},)j"
        R"j({"binding":{"channel":{"system":"GPS","name":"Heading"}},"label":"GPS / Heading"}])j");
    // Together these make 300 channels. The cap of 256 keeps all 200 predefined ones and the first
    // 56 recorded ones, so the kinds change between index 199 and 200.
    const std::vector<PredefinedPreviewChannel> many_predefined(200, {"P", ""});
    const std::vector<RecordedPreviewChannel> many_recorded(100, {"S", "R", ""});
    const auto capped = aggregation_channel_choices(many_predefined, many_recorded);
    ASSERT_EQ(capped.size(), 256U);
    EXPECT_EQ(capped[199]["label"], "P");
    EXPECT_EQ(capped[200]["label"], "S / R");
}

}  // namespace
}  // namespace kelvanor::desk
