// Scripts as users write them, run over the real logger files in testdata.
#include <gtest/gtest.h>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

TelemetryFile open_testdata(const std::string& relative) {
    auto file = open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/" + relative);
    if (!file)
        throw std::runtime_error(file.error().text());
    return *file;
}

ScriptedMathChannel definition_of(const std::string& source) {
    auto meta = parse_script_meta_cached(source, {});
    if (!meta)
        throw std::runtime_error(meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

// Distance travelled by integrating speed: the state carries the running sum
// and a table-call `emit {...}` writes one value per sample.
constexpr const char* kIntegratedDistance = R"luau(
return {
    name = "Integrated distance", unit = "m",
    inputs = { { name = "speed", kind = "channel", default = { predefined = "speed" } } },
    init = function() return { metres = 0 } end,
    on_gap = function(state) end,
    on_sample = function(state, sample, emit)
        local v = sample.channels.speed
        if v and sample.dt then state.metres += v * sample.dt end
        emit { timestamp = sample.time, value = state.metres }
    end,
}
)luau";

constexpr const char* kFastStretches = R"luau(
return {
    name = "Fast stretches", kind = "events",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
        { name = "threshold", kind = "number", unit = "km/h", default = 150 },
    },
    init = function(params) return { threshold = params.threshold } end,
    on_sample = function(state, sample, emit)
        local fast = (sample.channels.speed or 0) > state.threshold
        if fast and not state.since then state.since = sample.time end
        if not fast and state.since then
            emit { timestamp = state.since, end_timestamp = sample.time, type = "fast",
                   value = { value = sample.time - state.since, unit = "s" } }
            state.since = nil
        end
    end,
    on_end = function(state, context, emit)
        if state.since then
            emit { timestamp = state.since, end_timestamp = context.time, type = "fast" }
        end
    end,
}
)luau";

TEST(RealOutingScripts, IntegratedSpeedOverTheIbtOutingRisesEveryRow) {
    TelemetryFile file = open_testdata("ibt/amg.ibt");
    FileOutingView view(file);
    auto column = evaluate_channel(MathChannel::scripted(definition_of(kIntegratedDistance)), view);
    ASSERT_TRUE(column);
    ASSERT_EQ(column->size(), view.times().size());
    for (std::size_t row = 1; row < column->size(); ++row)
        ASSERT_GE(*(*column)[row], *(*column)[row - 1]) << row;
    // About 56 s of driving: a plausible lap fraction, not zero and not absurd.
    EXPECT_GT(*column->back(), 500.0);
    EXPECT_LT(*column->back(), 10000.0);
    purge_script_math_runs(file);
}

TEST(RealOutingScripts, EventScriptFindsFastStretchesOfTheIbtOuting) {
    TelemetryFile file = open_testdata("ibt/amg.ibt");
    FileOutingView view(file);
    OutingRunRequest request;
    request.source = kFastStretches;
    request.name = "events";
    auto output = execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>());
    ASSERT_TRUE(output) << output.error().fmt();
    const auto& events = (*output)->events;
    ASSERT_FALSE(events.empty());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].id, "events:" + std::to_string(i));
        EXPECT_EQ(events[i].event_type, "fast");
        EXPECT_LE(events[i].timestamp, *events[i].end_timestamp);
        EXPECT_GE(events[i].timestamp, view.times().front());
        EXPECT_LE(*events[i].end_timestamp, view.times().back());
    }
}

TEST(RealOutingScripts, TheVboRunsGiveAValuePerDistinctTime) {
    for (const char* name :
         {"vbo/25IR05_RdAm_FP1_Run05_TL.vbo", "vbo/25IR05_RdAm_FP1_Run01_KO.vbo"}) {
        TelemetryFile file = open_testdata(name);
        FileOutingView view(file);
        auto column =
            evaluate_channel(MathChannel::scripted(definition_of(kIntegratedDistance)), view);
        ASSERT_TRUE(column) << name;
        EXPECT_EQ(column->size(), view.times().size()) << name;
        std::size_t present = 0;
        for (const auto& value : *column)
            present += value.has_value();
        EXPECT_EQ(present, column->size()) << name;
        purge_script_math_runs(file);
    }
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
