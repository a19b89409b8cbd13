/*
 * Checks how a channel choice becomes a stint widget, or no widget at all, and what the result
 * carries. A table of choices covers refusal and naming, a second table covers the point radius,
 * and a last test compares the two show modes for one choice. The helpers build a scripted channel
 * with or without an input and unwrap the stint record from the general widget.
 */
#include "kelvanor-desk/widgets/stint_widget_for_channel.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;
using telemetry::scripting::Channel;

// Only the input map differs between the two variants: it holds one "speed" entry with an empty
// context, or nothing. The map is moved into a shared const object, so it has to be filled first.
Channel scripted(bool with_input) {
    telemetry::scripting::ScriptedMathChannel script;
    script.name = "grip";
    telemetry::scripting::InputContexts inputs;
    if (with_input)
        inputs["speed"] = {};
    script.input_context =
        std::make_shared<const telemetry::scripting::InputContexts>(std::move(inputs));
    return telemetry::scripting::MathChannel::scripted(std::move(script));
}

const widgets::PersistedStintWidget& stint_of(
    const application::records::workspace_document::PersistedTelemetryWidget& widget) {
    return std::get<widgets::PersistedStintWidget>(widget.value);
}

// A missing channel and a script with inputs give no widget. Otherwise a host name that isn't
// blank wins and keeps its outer spaces, as in " Top speed ". With a blank host, the recorded
// channel is named "GPS / Speed" even though its label is just "Speed".
TEST(StintWidgetForChannel, WhatEachChoiceAddsAndUnderWhichName) {
    const Channel recorded{telemetry::ChannelName("GPS", "Speed")};
    struct Case {
        const char* name;
        ChannelHolderChoice choice;
        std::optional<std::string> widget_name;
    };
    const std::vector<Case> cases = {
        {"no channel", {.channel = std::nullopt, .label = "x", .host_name = "Host"}, std::nullopt},
        {"script with inputs",
         {.channel = scripted(true), .label = "grip", .host_name = ""},
         std::nullopt},
        {"script without inputs",
         {.channel = scripted(false), .label = "grip", .host_name = " "},
         "grip"},
        {"named host",
         {.channel = recorded, .label = "Speed", .host_name = " Top speed "},
         " Top speed "},
        {"recorded, host unnamed",
         {.channel = recorded, .label = "Speed", .host_name = "\t"},
         "GPS / Speed"},
    };
    for (const Case& c : cases) {
        auto widget = stint_widget_for_channel(c.choice, widgets::StintShow::trace);
        // Stops the test on a mismatch, so inside the branch below the expected name is known to
        // be present.
        ASSERT_EQ(widget.has_value(), c.widget_name.has_value()) << c.name;
        if (widget) {
            EXPECT_EQ(stint_of(*widget).name, *c.widget_name) << c.name;
            // Must be fatal, since axes[0] below is not bounds-checked.
            ASSERT_EQ(stint_of(*widget).axes.size(), 1u) << c.name;
            EXPECT_EQ(stint_of(*widget).axes[0].channels.at(0).channel.channel, c.choice.channel)
                << c.name;
        }
    }
}

// The trace keeps a point radius the widget can draw.
TEST(StintWidgetForChannel, ThePointRadiusIsKeptWithinItsBounds) {
    // Infinity takes the 1.5 fallback that NaN gets, not the upper bound of 8.
    const std::vector<std::pair<float, float>> cases{
        {0.1F, 0.5F},
        {3.0F, 3.0F},
        {20.0F, 8.0F},
        {std::numeric_limits<float>::quiet_NaN(), 1.5F},
        {std::numeric_limits<float>::infinity(), 1.5F}};
    for (const auto& [given, kept] : cases) {
        application::records::plot::PersistedTelemetryPlotChannel trace;
        trace.point_radius = given;
        const auto widget = stint_widget_of_channel("w", widgets::StintShow::trace, trace, "Speed");
        EXPECT_FLOAT_EQ(stint_of(widget).axes.at(0).channels.at(0).channel.point_radius, kept)
            << given;
        EXPECT_EQ(stint_of(widget).axes.at(0).axis.name, "Speed");
    }
}

TEST(StintWidgetForChannel, TheTwoEntriesDifferOnlyInTheirShowMode) {
    const ChannelHolderChoice choice{
        .channel = Channel{telemetry::ChannelName("GPS", "Speed")}, .label = "", .host_name = ""};
    auto trace = stint_widget_for_channel(choice, widgets::StintShow::trace);
    auto trend = stint_widget_for_channel(choice, widgets::StintShow::per_lap);
    // Both optionals are dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(trace && trend);
    EXPECT_EQ(stint_of(*trace).show, widgets::StintShow::trace);
    EXPECT_EQ(stint_of(*trend).show, widgets::StintShow::per_lap);
    EXPECT_EQ(stint_of(*trace).name, stint_of(*trend).name);
    // Ids must differ even though both widgets come from the same choice and share a name.
    EXPECT_NE(stint_of(*trace).id, stint_of(*trend).id);
}

}  // namespace
}  // namespace kelvanor::desk
