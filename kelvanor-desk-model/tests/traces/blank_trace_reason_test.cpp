#include "kelvanor-desk-model/traces/blank_trace_reason.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptArgBinding;
using telemetry::scripting::ScriptedMathChannel;

// A script reading Delta T through a required input by default, or through an optional one that
// is bound to it.
constexpr std::string_view required_delta_source = R"(return { name = "Delta ms", unit = "ms",
  inputs = { { name = "dt", kind = "channel", unit = "s", default = { predefined = "delta_t" } } },
  on_sample = function(state, sample, emit) end })";
constexpr std::string_view optional_delta_source = R"(return { name = "Maybe delta", unit = "s",
  inputs = { { name = "dt", kind = "channel", unit = "s", optional = true } },
  on_sample = function(state, sample, emit) end })";

ScriptedMathChannel blank_reason_script(std::string_view source) {
    auto meta = telemetry::scripting::parse_script_meta_cached(std::string(source), {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, std::string(source), std::nullopt);
}

Channel optional_input_bound_to_delta_t() {
    return MathChannel::scripted(
        blank_reason_script(optional_delta_source)
            .with_argument("dt", ScriptArgBinding{Channel(ComputedChannel::DeltaT)}));
}

// A channel measured against the reference says so while the selection names none, and draws
// once it does, also a script reading it through an optional input; a script that only names an
// ordinary channel is not held up. The script is named by its own name ("Delta ms: A reference
// lap is required").
TEST(BlankTraceReason, AChannelThatNeedsTheReferenceSaysSoUntilOneIsChosen) {
    const struct {
        const char* name;
        Channel channel;
        bool needs_reference;
    } cases[] = {
        {"Delta T", ComputedChannel::DeltaT, true},
        {"smoothed Delta T", MathChannel::smoothed(Channel(ComputedChannel::DeltaT), 0.5), true},
        {"script reading Delta T by default",
         MathChannel::scripted(blank_reason_script(required_delta_source)), true},
        {"optional input bound to Delta T", optional_input_bound_to_delta_t(), true},
        {"script reading speed",
         MathChannel::scripted(blank_reason_script(R"(return { name = "Speed read", unit = "km/h",
  on_sample = function(state, sample, emit) local v = sample.predefined.speed end })")),
         false},
        {"speed", telemetry::scripting::BaseChannel::Speed, false},
    };
    kui::TestApp app;
    test::FakeEnvironment environment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedTelemetryPlotChannel record;
        record.channel = c.channel;
        ChannelTrace trace(record, true, app.app(), environment);
        environment.reference.reset();
        EXPECT_EQ(blank_trace_reason(trace),
                  c.needs_reference ? std::optional(c.channel.label() + ": " +
                                                    std::string(reference_lap_required_text))
                                    : std::nullopt);
        environment.reference = environment.all[0];
        EXPECT_EQ(blank_trace_reason(trace), std::nullopt);
        environment.selected.clear();
        environment.reference.reset();
        EXPECT_EQ(blank_trace_reason(trace), std::nullopt) << "no laps: the selection says so";
        environment.selected = {environment.all.at(0), environment.all.at(1)};
    }
}

// A script whose required channel input has neither a binding nor a default cannot run: the view
// names the input as the script's input check does, and draws once the input is bound.
TEST(BlankTraceReason, AScriptWithARequiredInputLeftUnboundNamesIt) {
    constexpr std::string_view source = R"(return { name = "Scaled", unit = "km/h",
  inputs = { { name = "speed", kind = "channel", default = { predefined = "speed" } },
             { name = "other", kind = "channel" } },
  on_sample = function(state, sample, emit) end })";
    const ScriptedMathChannel unbound = blank_reason_script(source);
    kui::TestApp app;
    test::FakeEnvironment environment;
    const struct {
        const char* name;
        Channel channel;
        std::optional<std::string> reason;
    } cases[] = {
        {"unbound", MathChannel::scripted(unbound),
         "Scaled: Bind channel 'other' or declare a default"},
        {"bound",
         MathChannel::scripted(unbound.with_argument(
             "other", ScriptArgBinding{Channel(telemetry::scripting::BaseChannel::Speed)})),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedTelemetryPlotChannel record;
        record.channel = c.channel;
        ChannelTrace trace(record, true, app.app(), environment);
        EXPECT_EQ(blank_trace_reason(trace), c.reason);
    }
}

}  // namespace
}  // namespace kelvanor::desk::traces
