// The channel inputs of a math channel's script and the unit kind each declares, as the argument
// fields of the add-widget dialogs and the widget settings read them.

#include "kelvanor-desk/components/channel_select/script_channel_inputs.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
using telemetry::CanonicalUnit;

const std::string source = R"luau(-- script channel inputs test
return {
    name = "Units",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", unit = "km/h" },
        { name = "any", kind = "channel" },
        { name = "odd", kind = "channel", unit = "furlongs" },
        { name = "window", kind = "number", default = 1, unit = "s" },
    },
    on_sample = function(state, sample, emit) end,
})luau";

TEST(ScriptChannelInputs, EachChannelInputGivesTheUnitKindItDeclares) {
    auto declaration = ts::parse_script_meta_cached(source, {});
    ASSERT_TRUE(declaration) << declaration.error().fmt();
    const ts::Channel channel = ts::MathChannel::scripted(
        ts::ScriptedMathChannel::from_declaration(**declaration, source, "units.luau"));
    EXPECT_EQ(script_channel_inputs(channel), (std::vector<std::string>{"speed", "any", "odd"}));
    const struct {
        const char* input;
        std::optional<CanonicalUnit> kind;
    } cases[] = {
        {"speed", CanonicalUnit::Speed},  // a unit of a known kind
        {"any", std::nullopt},            // no unit declared
        {"odd", CanonicalUnit::Custom},   // offered every channel: no kind to compare
        {"window", std::nullopt},         // a number, not a channel
        {"missing", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(script_channel_input_unit(channel, c.input), c.kind) << c.input;
    // A channel that no script computes declares nothing.
    EXPECT_EQ(
        script_channel_input_unit(ts::Channel(telemetry::ChannelName{"Logger", "Oil"}), "speed"),
        std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
