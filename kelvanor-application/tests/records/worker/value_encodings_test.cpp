// The JSON forms the worker's records give their shared value types: a
// script input's binding read and written, the fifteen channel-name slots and
// an empty module set.
#include <gtest/gtest.h>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"

namespace kelvanor::application::records {
namespace {

using BindingKind = UntaggedEnum<script_queries::Binding>;

TEST(BindingForm, EachVariantIsAOneKeyObjectAndAnythingElseMatchesNone) {
    constexpr const char* none = "data did not match any variant of untagged enum Binding";
    struct Case {
        const char* text;
        const char* written;  // empty: refused with `none`
    };
    const std::vector<Case> cases = {
        {R"({"number": 3})", R"({"number":3.0})"},
        {R"({"number": -0.5})", R"({"number":-0.5})"},
        {R"({"channel": {"system": "ECU", "name": "Oil"}})",
         R"({"channel":{"system":"ECU","name":"Oil"}})"},
        {R"({"channel": ["ECU", "Oil"]})", R"({"channel":{"system":"ECU","name":"Oil"}})"},
        {R"({"predefined": "speed"})", R"({"predefined":"speed"})"},
        {R"({"number": "3"})", ""},
        {R"({"channel": {"system": "ECU", "name": "Oil", "unit": "C"}})", ""},
        {R"({"channel": {"system": "ECU"}})", ""},
        {R"({"predefined": "speed", "number": 1})", ""},
        {R"({})", ""},
        {R"(null)", ""},
        {R"([3])", ""},
    };
    for (const Case& c : cases) {
        const auto binding = read_value<BindingKind>(Json::parse(c.text));
        if (*c.written == '\0') {
            ASSERT_FALSE(binding) << c.text;
            EXPECT_EQ(binding.error(), none) << c.text;
        } else {
            ASSERT_TRUE(binding) << c.text << ": " << binding.error();
            EXPECT_EQ(write_value<BindingKind>(*binding).dump(), c.written) << c.text;
        }
    }
}

TEST(ChannelNameSlots, AllFifteenAreWrittenTheOptionalOnesNullWhenMissing) {
    const Json written =
        channels::write_mandatory_channel_names(telemetry::MandatoryChannelNames::for_system("t"));
    const std::vector<std::string> keys = {"speed",     "heading",  "latitude",  "longitude",
                                           "distance",  "throttle", "brake",     "steering_angle",
                                           "clutch",    "gear",     "rpm",       "longitudinal_g",
                                           "lateral_g", "yaw_rate", "vertical_g"};
    ASSERT_EQ(written.size(), keys.size());
    std::size_t at = 0;
    for (const auto& [key, value] : written.items()) {
        EXPECT_EQ(key, keys[at]);
        if (at < 5) {
            EXPECT_EQ(value, (Json{{"system", "t"}, {"name", key}})) << key;
        } else {
            EXPECT_TRUE(value.is_null()) << key;
        }
        ++at;
    }
}

TEST(ModuleSetForm, AnEmptySetIsAnEmptyObjectAndSourcesAloneStandAlone) {
    EXPECT_EQ(write_value<Record<scripting::ScriptModules>>({}).dump(), "{}");
    auto only_sources = read_value<Record<scripting::ScriptModules>>(
        Json::parse(R"({"sources": {"lib/a.luau": "return 1"}})"));
    ASSERT_TRUE(only_sources) << only_sources.error();
    EXPECT_EQ(write_value<Record<scripting::ScriptModules>>(*only_sources).dump(),
              R"({"sources":{"lib/a.luau":"return 1"}})");
}

}  // namespace
}  // namespace kelvanor::application::records
