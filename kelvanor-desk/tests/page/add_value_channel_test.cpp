// The add-value dialog's channel select: a script channel of the name already chosen, from
// another file, keeps the one held; another channel, or no channel, replaces it and is told.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kelvanor-desk/page/add_value_dialog.hpp"
#include "support/root_window.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// Builds a scripted channel from a one-line script with the given name and emitted value; the
// doubled braces are fmt's escape for single ones. Two calls with one name and different values
// give different sources: script_channel("Gain", "1") and script_channel("Gain", "2") share a name
// but emit 1 and 2.
ts::Channel script_channel(std::string_view name, std::string_view value) {
    const std::string source = fmt::format(
        "return {{ name = '{}', on_sample = function(s, sample, emit) emit({{ timestamp = "
        "sample.time, value = {} }}) end }}",
        name, value);
    auto meta = ts::parse_script_meta_cached(source, {});
    // The case table is built from these calls, so a script that does not parse ends the test here
    // with its source as the message.
    if (!meta)
        throw std::runtime_error(source);
    return ts::MathChannel::scripted(
        ts::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
}

TEST(AddValueChannel, TheSameScriptChannelKeepsTheChoiceAndAnyOtherReplacesIt) {
    struct Case {
        const char* name;
        ChannelChoice held;
        ChannelChoice chosen;
        bool replaced;
    };
    // A built-in channel, held and chosen alike in one case: equal channels still count as a
    // replacement, because keeping the held one is for script channels.
    const ts::Channel speed(ts::BaseChannel::Speed);
    const Case cases[] = {
        {"same name, other file", script_channel("Gain", "1"), script_channel("Gain", "2"), false},
        {"other name", script_channel("Gain", "1"), script_channel("Loss", "1"), true},
        {"recorded again", speed, speed, true},
        {"cleared when clear", std::nullopt, std::nullopt, true},
        {"cleared", script_channel("Gain", "1"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        testing::RootWindow w;
        auto dialog = AddValueDialogState::make(w.window, w.app);
        // The held channel is written straight into the field before the observer exists, so the
        // count covers set_value_channel alone.
        w.app.update(dialog, [&](AddValueDialogState& s, auto&) { s.channel = c.held; });
        int told = 0;
        auto watch = w.app.observe(dialog, [&](const auto&, kui::App&) { ++told; });
        w.app.update(dialog, [&](AddValueDialogState& s, kui::Context<AddValueDialogState>& cx) {
            s.set_value_channel(c.chosen, cx);
        });
        // Where held and chosen are equal, as with Speed twice or no channel twice, the channel
        // reads the same either way and this count alone shows the replacement.
        EXPECT_EQ(told, c.replaced ? 1 : 0) << c.name;
        EXPECT_EQ(dialog.read(w.app).channel, c.replaced ? c.chosen : c.held) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
