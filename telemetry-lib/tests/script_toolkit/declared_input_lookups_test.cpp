/*
 * Checks two lookups over a script's declared inputs: which channel bindings survive, and which
 * values its number inputs take. The number and channel helpers build the declarations, leaving
 * the description empty. Both lookups go by name and by the kind of the declared input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "telemetry-lib/scripting/aggregation/declared_input_lookups.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

ScriptInputDecl number(std::string name, double default_value = 0) {
    NumberInputDecl decl;
    decl.default_value = default_value;
    return {std::move(name), std::nullopt, decl};
}

ScriptInputDecl channel(std::string name, bool optional = false, bool with_default = false) {
    ChannelInputDecl decl;
    decl.optional = optional;
    if (with_default)
        decl.default_channel = ChannelDefault{ChannelDefault::Predefined{"speed"}};
    return {std::move(name), std::nullopt, decl};
}

TEST(DeclaredInputLookups, RetainedBindings) {
    std::vector<ScriptInputDecl> inputs{number("a"), channel("a"), channel("b")};
    ChannelBindings bindings{{"a", Channel(BaseChannel::Speed)},
                             {"b", Channel(BaseChannel::Heading)},
                             {"gone", Channel(BaseChannel::Speed)}};
    // The name "a" is declared first as a number and then as a channel, and its binding is
    // dropped; "gone" is not declared at all.
    ChannelBindings kept = retain_declared_channel_bindings(bindings, inputs);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->first, "b");
}

TEST(DeclaredInputLookups, NumberInputsResolveOrFailAsOne) {
    std::vector<ScriptInputDecl> inputs{number("k", 2), channel("c"), number("m", 5)};
    // The argument 7 beats m's default 5, k falls back to 2, and the channel c gets no entry.
    auto values = resolve_number_inputs(inputs, {{"m", 7}}, {});
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (std::map<std::string, double, std::less<>>{{"k", 2}, {"m", 7}}));
    NumberInputDecl needs_setting;
    needs_setting.setting = "gain";
    needs_setting.required = true;
    inputs.push_back({"s", std::nullopt, needs_setting});
    // One unresolved required setting fails the whole call, although k and m could still take
    // their defaults.
    auto failed = resolve_number_inputs(inputs, {}, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ScriptErrorKind::InvalidScript);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
