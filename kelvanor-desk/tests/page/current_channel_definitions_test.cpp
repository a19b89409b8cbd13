// A trace built to show its channel at once draws the library's present definition of a saved
// script channel; a staged trace keeps the saved form its change was prepared from.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/page/script_reload/current_channel_definitions.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;

// Scales speed by the factor, which is spliced into the script as source text. Two factors thus
// give two channels with the same name and file name but different sources, as a saved form and
// its later edit would be.
ScriptedMathChannel boost(const std::string& factor) {
    const std::string source =
        "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', default = { "
        "predefined = 'speed' } } }, on_sample = function(s, sample, emit) emit({ timestamp = "
        "sample.time, value = sample.channels.v * " +
        factor + " }) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, "boost.luau");
}

TEST(CurrentChannelDefinitions, ATraceShownAtOnceDrawsTheLibrarysPresentDefinition) {
    kui::TestApp test;
    kui::App& app = test.app();
    traces::test::FakeEnvironment environment;
    const ScriptedMathChannel saved = boost("1");
    const ScriptedMathChannel edited = boost("2");
    // The library holds only the edited form, so a trace made from the saved one can get the
    // edited source from nowhere else.
    app.set_global(MathChannelRegistryEntity{
        .entity = app.new_entity_with(MathChannelRegistry{
            .math_channels = {MathChannelChoice{.label = "boost", .channel = edited}}})});
    install_current_channel_definitions(app);
    // Builds a trace from a saved record; load_now is what separates a trace shown at once from a
    // staged one.
    const auto built = [&](Channel channel, bool load_now) {
        traces::PersistedTelemetryPlotChannel record;
        record.channel = std::move(channel);
        return traces::ChannelTrace(record, load_now, app, environment);
    };
    // Looks beneath any smoothing, so one helper serves plain and smoothed channels. The text is
    // returned by value because the traces passed in are temporaries.
    const auto source_of = [](const traces::ChannelTrace& trace) {
        const auto* math = trace.channel()->unsmoothed().math();
        return *math->scripted_channel()->source;
    };
    EXPECT_EQ(source_of(built(MathChannel::scripted(saved), true)), *edited.source);
    EXPECT_EQ(source_of(built(MathChannel::smoothed(MathChannel::scripted(saved), 0.5), true)),
              *edited.source)
        << "under its smoothing, which it keeps";
    // Only the script inside may be exchanged: the smoothing parameter, 0.5 here, has to come
    // through as it was saved.
    const Channel smoothed = MathChannel::smoothed(MathChannel::scripted(saved), 0.5);
    EXPECT_EQ(built(smoothed, true).channel()->math()->smoothed_channel()->parameter,
              smoothed.math()->smoothed_channel()->parameter);
    EXPECT_EQ(source_of(built(MathChannel::scripted(saved), false)), *saved.source)
        << "a staged trace keeps its saved form";
    // A base channel has no script to look up and passes through unchanged.
    EXPECT_EQ(built(Channel(BaseChannel::Speed), true).channel(), Channel(BaseChannel::Speed));
    // nullopt means there is nothing to replace, so a caller can tell a current channel from an
    // outdated one without comparing sources.
    EXPECT_EQ(current_channel_form(MathChannel::scripted(edited), app), std::nullopt)
        << "the present definition is current";
}

}  // namespace
}  // namespace kelvanor::desk
