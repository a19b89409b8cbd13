// The recorded channels a script's callbacks will read, from its declaration
// and the caller's overrides or arguments alone.
#include <gtest/gtest.h>

#include "kelvanor-analysis-core/scripts/callback_channels.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;
namespace queries = application::records::script_queries;
using telemetry::ChannelName;

ts::ScriptInputDecl recorded_input(std::string name, std::string channel,
                                   std::optional<std::string> system = std::nullopt) {
    ts::ChannelInputDecl decl;
    decl.default_channel = ts::ChannelDefault{ts::ChannelDefault::Recorded{channel, system}};
    return {std::move(name), std::nullopt, decl};
}

ts::ScriptInputDecl predefined_input(std::string name) {
    ts::ChannelInputDecl decl;
    decl.default_channel = ts::ChannelDefault{ts::ChannelDefault::Predefined{"speed"}};
    return {std::move(name), std::nullopt, decl};
}

const std::vector<ChannelName> catalog = {
    {"Logger", "Oil"}, {"ECU", "Oil"}, {"ECU", "Water"}, {"GPS", "Speed"}};

TEST(CallbackChannels, DefaultsOverridesAndArgumentsNameTheirChannels) {
    ts::ScriptMeta meta;
    meta.inputs = {recorded_input("oil", "Oil"), recorded_input("water", "Water", "ECU"),
                   predefined_input("v"), recorded_input("again", "Water")};
    // A default without a system takes every channel of that name; two inputs
    // of one channel give one entry; the list is sorted by system, then name.
    EXPECT_EQ(required_callback_channels(meta, {}, catalog),
              (std::vector<ChannelName>{{"ECU", "Oil"}, {"ECU", "Water"}, {"Logger", "Oil"}}));
    // A number or predefined override needs no recorded channel; a recorded
    // one needs exactly its own.
    InputOverrides overrides;
    overrides["oil"] = queries::Binding{queries::NumberBinding{1.0}};
    overrides["water"] = queries::Binding{queries::PredefinedBinding{"speed"}};
    overrides["v"] = queries::Binding{queries::ChannelBinding{{"GPS", "Speed"}}};
    overrides["again"] = queries::Binding{queries::NumberBinding{2.0}};
    EXPECT_EQ(required_callback_channels(meta, overrides, catalog),
              (std::vector<ChannelName>{{"GPS", "Speed"}}));

    // A detector bound to a number still reads its default; a recorded
    // argument reads that channel; a math channel may read any of them.
    ts::ScriptArgs arguments;
    arguments["oil"] = ts::ScriptArgBinding{1.0};
    arguments["water"] = ts::ScriptArgBinding{ts::Channel(ChannelName{"GPS", "Speed"})};
    arguments["again"] = ts::ScriptArgBinding{ts::Channel(ts::BaseChannel::Speed)};
    EXPECT_EQ(required_catalog_channels(meta, arguments, catalog),
              (std::vector<ChannelName>{{"ECU", "Oil"}, {"GPS", "Speed"}, {"Logger", "Oil"}}));
    ts::ScriptedMathChannel math;
    arguments["v"] = ts::ScriptArgBinding{ts::MathChannel::scripted(math)};
    EXPECT_EQ(required_catalog_channels(meta, arguments, catalog).size(), catalog.size());
    EXPECT_TRUE(required_catalog_channels(meta, arguments, {}).empty());
}

}  // namespace
}  // namespace kelvanor::analysis
