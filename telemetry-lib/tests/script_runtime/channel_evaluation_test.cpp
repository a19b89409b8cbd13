/*
 * Evaluates channels of each variant over small built telemetry files and compares the resulting
 * columns. Script text goes through definition_of into a ScriptedMathChannel, which
 * evaluate_channel or run_script_math_channel then runs over a file. Finished runs stay cached
 * beyond the call that started them, so tests number their scripts to keep them distinct and purge
 * a file's runs where that matters. The cache tests compare shared pointers: equal pointers mean
 * one shared run, different ones a new run.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "fake_outing.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::float_channel;
using telemetry::testing::samples_with;

// Parses with no extra modules and builds the channel from the parsed declaration, without a
// script path. A parse failure is reported with its message.
ScriptedMathChannel definition_of(const std::string& source) {
    auto meta = parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

// The tag only changes the declared name, but that makes the source text differ, so two tags give
// two separate cached runs that compute the same values.
std::string doubling_script(int tag) {
    return "return { name = 'twice" + std::to_string(tag) +
           "', inputs = { { name = 'x', kind = 'channel', default = { channel = 'x' } } }, "
           "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = "
           "sample.channels.x * 2 }) end }";
}

TEST(ChannelEvaluation, DispatchByVariant) {
    TelemetryFile file = build(samples_with({0, 1, 2}, {float_channel("x", {1, 2, 3})}));
    FileOutingView view(file);
    EXPECT_EQ(evaluate_channel(BaseChannel::Time, view), (Column{0, 1, 2}));
    EXPECT_EQ(evaluate_channel(ChannelName{"t", "x"}, view), (Column{1, 2, 3}));
    // A channel the file lacks gives nullopt, which callers can tell from a channel that is
    // present but empty.
    EXPECT_EQ(evaluate_channel(ChannelName{"t", "missing"}, view), std::nullopt);
    EXPECT_EQ(evaluate_channel(MandatoryChannel::Rpm, view), std::nullopt);
    // The view is built from one file with nothing to compare against, so a delta has no value
    // here; elapsed time needs only the file's own times, which start at 0 and so come back
    // unchanged.
    EXPECT_EQ(evaluate_channel(ComputedChannel::DeltaT, view), std::nullopt);
    EXPECT_EQ(evaluate_channel(ComputedChannel::ElapsedTime, view), (Column{0, 1, 2}));
    auto scripted = MathChannel::scripted(definition_of(doubling_script(0)));
    EXPECT_EQ(evaluate_channel(scripted, view), (Column{2, 4, 6}));
    auto smoothed = evaluate_channel(MathChannel::smoothed(scripted, 0.0), view);
    ASSERT_TRUE(smoothed);
    EXPECT_EQ(smoothed->size(), 3u);
}

// A recorded column reads each sample as the file gives it, whether every
// sample is present (read straight from storage) or some are absent.
TEST(ChannelEvaluation, RecordedColumnsHoldEachSampleAsTheFileGivesIt) {
    using telemetry::testing::int_channel;
    // 1e300 would become infinity in single precision, so it shows the column keeps full doubles.
    // 1 << 53 is 9007199254740992, which a double holds exactly, so the integer must come back
    // without loss.
    TelemetryFile file = build(
        samples_with({0, 1, 2, 3}, {float_channel("full", {1.5, -2, 0, 1e300}),
                                    float_channel("holes", {std::nullopt, 2, std::nullopt, 4}),
                                    int_channel("count", {7, -3, 0, 1ll << 53}),
                                    int_channel("sparse", {std::nullopt, 5, 6, std::nullopt})}));
    FileOutingView view(file);
    EXPECT_EQ(view.recorded_values({"t", "full"}), (Column{1.5, -2, 0, 1e300}));
    EXPECT_EQ(view.recorded_values({"t", "holes"}), (Column{std::nullopt, 2, std::nullopt, 4}));
    EXPECT_EQ(view.recorded_values({"t", "count"}), (Column{7, -3, 0, 9007199254740992.0}));
    EXPECT_EQ(view.recorded_values({"t", "sparse"}), (Column{std::nullopt, 5, 6, std::nullopt}));
}

TEST(ScriptRunCache, EqualRequestsShareOneRunAndPurgeDropsAFilesRuns) {
    TelemetryFile first = build(samples_with({0, 1, 2}, {float_channel("x", {1, 2, 3})}));
    TelemetryFile second = build(samples_with({0, 1}, {float_channel("x", {5, 6})}));
    ScriptedMathChannel definition = definition_of(doubling_script(1));
    OutingPart part{first, std::nullopt};
    auto a = run_script_math_channel(definition, part, nullptr, EvaluationAxis::Laptime);
    // The axis differs from the first request but the third argument is null in both, and the same
    // run is expected.
    auto b = run_script_math_channel(definition, part, nullptr, EvaluationAxis::Distance);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // rfind with position 0 only matches at the start, so this checks the prefix "math:".
    EXPECT_EQ((*a)->name().rfind("math:", 0), 0u);
    auto other = run_script_math_channel(definition, OutingPart{second, std::nullopt}, nullptr,
                                         EvaluationAxis::Laptime);
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *a);
    (*a)->wait();
    (*other)->wait();
    // The variable a still holds the old run, so its address cannot be reused and the inequality
    // below really proves a new run. The second file's run has to survive, as the purge goes by
    // file.
    purge_script_math_runs(first);
    auto again = run_script_math_channel(definition, part, nullptr, EvaluationAxis::Laptime);
    EXPECT_NE(*again, *a);
    auto kept = run_script_math_channel(definition, OutingPart{second, std::nullopt}, nullptr,
                                        EvaluationAxis::Laptime);
    EXPECT_EQ(*kept, *other);
    (*again)->wait();
}

TEST(ScriptRunCache, TheSixtyFifthRunEvictsTheFirstInserted) {
    TelemetryFile file = build(samples_with({0, 1}, {float_channel("x", {1, 2})}));
    OutingPart part{file, std::nullopt};
    purge_script_math_runs(file);
    std::vector<std::shared_ptr<ScriptEvaluation>> held;
    // Tags 100 to 164 make 65 different sources, one more than the cache keeps. Runs left over
    // from other files were inserted earlier, so they go out before tag 100 and do not change the
    // result.
    for (int i = 0; i < 65; ++i) {
        auto run = run_script_math_channel(definition_of(doubling_script(100 + i)), part, nullptr,
                                           EvaluationAxis::Laptime);
        ASSERT_TRUE(run);
        (*run)->wait();
        held.push_back(*run);
    }
    // The first one is no longer cached, though its holder still has it.
    auto first = run_script_math_channel(definition_of(doubling_script(100)), part, nullptr,
                                         EvaluationAxis::Laptime);
    // Asking for tag 100 again inserts a new run, which pushes out the next oldest, tag 101. Tag
    // 164 is the newest of the loop and so is still found below.
    EXPECT_NE(*first, held.front());
    EXPECT_TRUE(held.front()->done());
    auto last = run_script_math_channel(definition_of(doubling_script(164)), part, nullptr,
                                        EvaluationAxis::Laptime);
    EXPECT_EQ(*last, held.back());
    (*first)->wait();
    purge_script_math_runs(file);
}

TEST(ChannelEvaluation, AWrongKindLogsAndGivesNoData) {
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    // The sink writes into the local stream, so it has to be taken out again before the stream
    // goes out of scope.
    set_module_log_sinks({sink});
    TelemetryFile file = build(samples_with({0, 1}));
    FileOutingView view(file);
    auto events = MathChannel::scripted(
        definition_of("return { name = 'Locks', kind = 'events', on_sample = function() end }"));
    // definition_of accepts the events script, since its declaration is valid; the kind is only
    // refused on evaluation, which gives nullopt and a log line naming the channel.
    EXPECT_EQ(evaluate_channel(events, view), std::nullopt);
    set_module_log_sinks({});
    EXPECT_NE(log.str().find("math channel 'Locks': invalid script: A events script cannot be "
                             "used as a math channel"),
              std::string::npos)
        << log.str();
}

TEST(ChannelEvaluation, ACallerThatDoesNotWaitGetsWhatIsReady) {
    // 20000 samples with 2000 loop steps each make 40 million steps, enough work that the run is
    // still going when the first call returns.
    std::vector<double> times(20000);
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = i * 0.01;
    TelemetryFile file = build(samples_with(times));
    FileOutingView view(file);
    auto slow = MathChannel::scripted(definition_of(R"luau(
return { name = "slow", on_sample = function(s, sample, emit)
    local x = 0
    for i = 1, 2000 do x += i end
    emit({ timestamp = sample.time, value = x })
end }
)luau"));
    EvaluationContext now;
    // Without waiting, the call returns the samples finished so far. The optional is set even
    // then, so callers must look at the size to know whether the column is complete.
    now.wait = false;
    auto ready = evaluate_channel(slow, view, now);
    ASSERT_TRUE(ready);
    EXPECT_LT(ready->size(), times.size());
    // The default context waits for the end, so the same channel and file now give one value for
    // each of the 20000 rows.
    auto whole = evaluate_channel(slow, view);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), times.size());
    purge_script_math_runs(file);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
