#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fake_outing.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/scripting/session/script_outputs.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::FakeOuting;

constexpr const char* kCounting = R"luau(
return { name = "count",
    init = function() return { samples = 0, ends = 0 } end,
    on_sample = function(state, sample, emit)
        state.samples += 1
        emit({ timestamp = sample.time, value = state.samples })
    end,
    on_gap = function(state, gap, emit) state.gaps = (state.gaps or 0) + 1 end,
    on_end = function(state, context, emit)
        state.ends += 1
        if state.ends > 1 then error("on_end ran twice") end
    end }
)luau";

ScriptRun prepared(const char* source = kCounting) {
    OutingRunRequest request;
    request.source = source;
    request.name = "live";
    auto run = ScriptRun::prepare(request, std::make_shared<std::atomic<bool>>(false));
    EXPECT_TRUE(run) << (run ? "" : run.error().fmt());
    return std::move(*run);
}

FakeOuting outing_of(std::size_t rows) {
    FakeOuting outing;
    for (std::size_t i = 0; i < rows; ++i)
        outing.time_column.push_back(static_cast<double>(i));
    return outing;
}

TEST(ScriptRunGrowth, AGrowingOutingHoldsBackItsNewestRow) {
    ScriptRun run = prepared();
    FakeOuting outing = outing_of(10);
    auto first = run.execute(outing, false);
    ASSERT_TRUE(first) << first.error().fmt();
    EXPECT_EQ(run.delivered_rows(), 9u);
    EXPECT_EQ((*first)->sample_times.size(), 9u);
    outing = outing_of(15);
    ASSERT_TRUE(run.execute(outing, false));
    EXPECT_EQ(run.delivered_rows(), 14u);
    ASSERT_TRUE(run.execute(outing, false));
    EXPECT_EQ(run.delivered_rows(), 14u);
    auto last = run.execute(outing, true);
    ASSERT_TRUE(last) << last.error().fmt();
    EXPECT_TRUE(run.done());
    EXPECT_EQ((*last)->slots.value(14), 15.0);
    // A done run answers with its output and calls nothing again.
    auto again = run.execute(outing, true);
    ASSERT_TRUE(again) << again.error().fmt();
    EXPECT_EQ(*again, *last);
}

// A snapshot shares the run's times and output slots instead of copying
// them, and stays as it was while the run goes on over more rows.
TEST(ScriptRunGrowth, ASnapshotSharesTheRunsOutputAndNeverChanges) {
    ScriptRun run = prepared(R"luau(
return { name = "m", on_sample = function(state, sample, emit)
    emit({ timestamp = sample.time, value = sample.time * 2 })
end }
)luau");
    FakeOuting outing;
    outing.time_column = {0, 1, 1, 2, 3, 4};  // a merged row: the run holds times of its own
    auto first = run.execute(outing, false);
    ASSERT_TRUE(first) << first.error().fmt();
    auto again = run.execute(outing, false);
    ASSERT_TRUE(again) << again.error().fmt();
    ASSERT_NE(*first, *again);
    EXPECT_EQ((*again)->sample_times.span().data(), (*first)->sample_times.span().data());

    outing.time_column = {0, 1, 1, 2, 3, 4, 5, 6};
    auto grown = run.execute(outing, true);
    ASSERT_TRUE(grown) << grown.error().fmt();
    ASSERT_EQ((*grown)->sample_times.size(), 7u);
    EXPECT_EQ((*grown)->slots.value(6), 12.0);
    const auto times = (*first)->sample_times.span();
    EXPECT_EQ(std::vector<double>(times.begin(), times.end()), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ((*first)->slots.settled(), 4u);
    EXPECT_EQ((*first)->slots.state(4), CapturedOutputSlots::State::Pending);
    EXPECT_EQ((*first)->slots.value(3), 6.0);
}

TEST(ScriptRunGrowth, TheBoundaryCannotMoveBackwards) {
    ScriptRun run = prepared();
    FakeOuting outing = outing_of(100);
    ASSERT_TRUE(run.execute(outing, false, 50));  // no row limit without final
    EXPECT_EQ(run.delivered_rows(), 99u);
    auto refused = run.execute(outing, true, 50);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().fmt(),
              "invalid script: Captured script input boundary moved backwards.");
}

TEST(ScriptRunGrowth, EqualTimesMergeAndAGapOnAMergedRowStillCalls) {
    TelemetryFile file =
        telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2, 3, 4, 4, 5}));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {4}));
    FileOutingView view(file);
    ScriptRun run = prepared(R"luau(
return { name = "m",
    init = function() return { gaps = 0 } end,
    on_gap = function(state) state.gaps += 1 end,
    on_sample = function(state, sample, emit) emit({ timestamp = sample.time, value = state.gaps }) end }
)luau");
    auto output = run.execute(view, true);
    ASSERT_TRUE(output) << output.error().fmt();
    EXPECT_EQ(run.merged_rows(), 1u);
    const auto times = (*output)->sample_times.span();
    EXPECT_EQ(std::vector<double>(times.begin(), times.end()),
              (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ((*output)->slots.value(4), 1.0);
}

// Rows 0..rows-1 at one a second, with a channel x holding the row number.
TelemetryFile counted_file(std::size_t rows) {
    std::vector<double> times;
    std::vector<std::optional<double>> x;
    for (std::size_t i = 0; i < rows; ++i) {
        times.push_back(static_cast<double>(i));
        x.push_back(static_cast<double>(i));
    }
    return telemetry::testing::build(
        telemetry::testing::samples_with(times, {telemetry::testing::float_channel("x", x)}));
}

// The outing receives more rows: its storage takes the longer recording's columns.
void grow(TelemetryFile& live, const TelemetryFile& longer) {
    const TelemetryFileState grown = longer.state_copy();
    auto guard = live.storage().write();
    guard->timestamps = grown.timestamps;
    guard->sample_ids = grown.sample_ids;
    guard->sample_revisions = grown.sample_revisions;
    guard->channels_for_change() = *grown.channels;
    guard->distance_index = grown.distance_index;
}

// A script whose input is another script's channel: x + 100, read back as it is or -1 when the
// row has no value for it.
OutingRunRequest reading_a_nested_script() {
    const std::string inner_source =
        "return { name = 'plus', inputs = { { name = 'x', kind = 'channel', default = { channel "
        "= 'x' } } }, on_sample = function(s, sample, emit) emit({ timestamp = sample.time, "
        "value = sample.channels.x + 100 }) end }";
    auto inner_meta = parse_script_meta_cached(inner_source, {});
    EXPECT_TRUE(inner_meta) << (inner_meta ? "" : inner_meta.error().fmt());
    auto inner = ScriptedMathChannel::from_declaration(**inner_meta, inner_source, std::nullopt);
    inner.source = std::make_shared<const std::string>(inner_source);
    OutingRunRequest request;
    request.source = R"luau(
return { name = "outer", inputs = { { name = "inner", kind = "channel" } },
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = sample.channels.inner or -1 })
    end }
)luau";
    request.name = "outer";
    ScriptArgs args;
    args.emplace("inner", ScriptArgBinding{MathChannel::scripted(inner)});
    request.args = std::make_shared<const ScriptArgs>(std::move(args));
    return request;
}

// A failed nested script fails the script that reads it with its own error,
// whether that input is required or optional.
TEST(ScriptRunGrowth, ANestedScriptsFailureIsTheReadersError) {
    TelemetryFile file = counted_file(5);
    purge_script_math_runs(file);
    const std::string inner_source =
        "return { name = 'broken', on_sample = function(s, sample) if sample.time == 2 then "
        "error('inner broke', 0) end end }";
    auto inner_meta = parse_script_meta_cached(inner_source, {});
    ASSERT_TRUE(inner_meta) << inner_meta.error().fmt();
    auto inner = ScriptedMathChannel::from_declaration(**inner_meta, inner_source, std::nullopt);
    inner.source = std::make_shared<const std::string>(inner_source);
    for (const char* optional : {"false", "true"}) {
        OutingRunRequest request;
        request.source = std::string(
                             "return { name = 'outer', inputs = { { name = 'inner', kind "
                             "= 'channel', optional = ") +
                         optional + " } }, on_sample = function() end }";
        request.name = "outer";
        ScriptArgs args;
        args.emplace("inner", ScriptArgBinding{MathChannel::scripted(inner)});
        request.args = std::make_shared<const ScriptArgs>(std::move(args));
        auto result = ScriptWorker::start(request)->execute(file, true)->wait();
        ASSERT_FALSE(result) << "optional = " << optional;
        EXPECT_EQ(result.error().fmt(), "runtime error: inner broke") << "optional = " << optional;
    }
    purge_script_math_runs(file);
}

// The other script's run covers the rows the outing had when it ran. On an outing that grew
// since, the rows past that run wait, and so does on_end, until a run covers them: fed now, they
// would read no value and never be fed again.
TEST(ScriptRunGrowth, RowsPastANestedScriptsRunWaitForIt) {
    TelemetryFile live = counted_file(10);
    purge_script_math_runs(live);
    auto worker = ScriptWorker::start(reading_a_nested_script());
    auto first = worker->execute(live, false)->wait();
    ASSERT_TRUE(first) << first.error().fmt();
    EXPECT_EQ((*first)->sample_times.size(), 9u);
    EXPECT_EQ((*first)->slots.value(8), 108.0);

    grow(live, counted_file(15));
    auto waiting = worker->execute(live, true)->wait();
    ASSERT_TRUE(waiting) << waiting.error().fmt();
    EXPECT_EQ((*waiting)->sample_times.size(), 10u) << "the rows the inner run covers";
    EXPECT_EQ((*waiting)->slots.value(9), 109.0);

    // The inner script runs again over the grown outing; the rows that waited read it.
    purge_script_math_runs(live);
    auto finished = worker->execute(live, true)->wait();
    ASSERT_TRUE(finished) << finished.error().fmt();
    ASSERT_EQ((*finished)->sample_times.size(), 15u);
    EXPECT_EQ((*finished)->slots.value(10), 110.0);
    EXPECT_EQ((*finished)->slots.value(14), 114.0);
    purge_script_math_runs(live);
}

// While a live outing is received, the other script's run goes on over the rows it gains: each
// pass of the outer script reads them as far as the outing is received, and once reception ends
// both runs reach its last row.
TEST(ScriptRunGrowth, ANestedScriptGoesOnOverTheRowsALiveOutingGains) {
    TelemetryFile live = counted_file(10);
    live.storage().write()->input_boundary = 10;
    purge_script_math_runs(live);
    auto worker = ScriptWorker::start(reading_a_nested_script());
    auto first = worker->execute(live, false)->wait();
    ASSERT_TRUE(first) << first.error().fmt();
    EXPECT_EQ((*first)->sample_times.size(), 9u);

    grow(live, counted_file(15));
    live.storage().write()->input_boundary = 15;
    auto grown = worker->execute(live, false)->wait();
    ASSERT_TRUE(grown) << grown.error().fmt();
    ASSERT_EQ((*grown)->sample_times.size(), 14u);
    EXPECT_EQ((*grown)->slots.value(13), 113.0);

    live.storage().write()->input_boundary.reset();
    auto ended = worker->execute(live, true)->wait();
    ASSERT_TRUE(ended) << ended.error().fmt();
    ASSERT_EQ((*ended)->sample_times.size(), 15u);
    EXPECT_EQ((*ended)->slots.value(14), 114.0);
    purge_script_math_runs(live);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting

namespace kelvanor::telemetry::scripting {
namespace {

// The outing grew into a part without the recorded input: a bounded pass
// refuses it as the unbounded one does, and an optional input reads gaps.
TEST(ScriptRunPreview, ARecordedInputTheOutingLacksIsRefusedByBothPasses) {
    TelemetryFile with_x = telemetry::testing::build(telemetry::testing::samples_with(
        {0, 1, 2}, {telemetry::testing::float_channel("x", {1, 2, 3})}));
    TelemetryFile without_x = telemetry::testing::build(telemetry::testing::samples_with(
        {0, 1, 2, 3, 4}, {telemetry::testing::float_channel("y", {1, 2, 3, 4, 5})}));
    FileOutingView first(with_x);
    FileOutingView grown(without_x);
    auto source = [](bool optional) {
        return std::string("return { name = 'm', inputs = { { name = 'x', kind = 'channel', ") +
               (optional ? "optional = true, " : "") +
               "default = { channel = 'x' } } }, on_sample = function(s, sample, emit) "
               "emit({ timestamp = sample.time, value = sample.channels.x or -1 }) end }";
    };
    auto in_future = std::chrono::steady_clock::now() + std::chrono::hours(1);
    for (bool bounded : {false, true}) {
        PreviewLimits limits = bounded ? PreviewLimits{in_future, 1 << 20} : PreviewLimits{};
        for (bool optional : {false, true}) {
            std::string text = source(optional);
            ScriptRun run = prepared(text.c_str());
            auto head = run.execute(first, false, std::nullopt, limits);
            ASSERT_TRUE(head) << head.error().fmt();
            auto rest = run.execute(grown, true, std::nullopt, limits);
            if (optional) {
                ASSERT_TRUE(rest) << rest.error().fmt();
                EXPECT_EQ((*rest)->slots.value(4), -1.0) << bounded;
            } else {
                ASSERT_FALSE(rest) << bounded;
                EXPECT_EQ(rest.error().fmt(),
                          "invalid script: x: Channel is unavailable in this outing")
                    << bounded;
            }
        }
    }
}

TEST(ScriptRunPreview, DeadlineAndInputAllowance) {
    TelemetryFile file = telemetry::testing::build(telemetry::testing::samples_with(
        {0, 1, 2}, {telemetry::testing::float_channel("x", {1, 2, 3})}));
    FileOutingView view(file);
    auto in_future = std::chrono::steady_clock::now() + std::chrono::hours(1);
    struct Case {
        PreviewLimits limits;
        const char* source;
        const char* error;  // empty: the pass succeeds
    };
    const std::string nested_source =
        "return { name = 'outer', inputs = { { name = 'inner', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = "
        "sample.channels.inner }) end }";
    const std::vector<Case> cases = {
        {{in_future, 8191}, kCounting, "script exceeded the native input storage limit"},
        {{in_future, 8192}, kCounting, ""},
        {{std::chrono::steady_clock::now() - std::chrono::seconds(1), 1 << 20},
         kCounting,
         "script exceeded the preview execution limit"},
        {{std::nullopt, 0}, kCounting, ""},
    };
    for (const auto& c : cases) {
        ScriptRun run = prepared(c.source);
        auto result = run.execute(view, true, std::nullopt, c.limits);
        if (*c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().fmt(), c.error);
        } else {
            EXPECT_TRUE(result) << result.error().fmt();
        }
    }
    // A channel input that is itself a script costs a value slot per row.
    auto inner_meta = parse_script_meta_cached(
        "return { name = 'inner', inputs = { { name = 'x', kind = 'channel', default = { channel "
        "= 'x' } } }, on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value "
        "= sample.channels.x + 100 }) end }",
        {});
    ASSERT_TRUE(inner_meta);
    auto inner = ScriptedMathChannel::from_declaration(**inner_meta, "", std::nullopt);
    inner.source = std::make_shared<const std::string>(
        "return { name = 'inner', inputs = { { name = 'x', kind = 'channel', default = { channel "
        "= 'x' } } }, on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value "
        "= sample.channels.x + 100 }) end }");
    OutingRunRequest request;
    request.source = nested_source;
    request.name = "outer";
    ScriptArgs args;
    args.emplace("inner", ScriptArgBinding{MathChannel::scripted(inner)});
    request.args = std::make_shared<const ScriptArgs>(std::move(args));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto tight = ScriptRun::prepare(request, cancel);
    ASSERT_TRUE(tight);
    EXPECT_EQ(
        tight->execute(view, true, std::nullopt, {in_future, 8192 + 16384 + 1000}).error().fmt(),
        "script exceeded the nested script input storage limit");
    auto roomy = ScriptRun::prepare(request, cancel);
    auto output = roomy->execute(view, true, std::nullopt, {in_future, 1 << 20});
    ASSERT_TRUE(output) << output.error().fmt();
    EXPECT_EQ((*output)->slots.value(2), 103.0);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting

namespace kelvanor::telemetry::scripting {
namespace {

// The output allowance pays 9 bytes a row for the output slots and must leave a 512-byte margin;
// what the slots leave holds the emissions waiting to be placed in them.
TEST(ScriptRunPreview, OutputAllowance) {
    TelemetryFile file = telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2}));
    FileOutingView view(file);
    const auto in_future = std::chrono::steady_clock::now() + std::chrono::hours(1);
    constexpr const char* silent =
        "return { name = 'quiet', on_sample = function(state, sample, emit) end }";
    constexpr const char* exceeded = "script exceeded the native output storage limit";
    struct Case {
        const char* source;
        std::optional<std::uint64_t> allowance;
        const char* error;  // empty: the pass succeeds
    };
    const std::vector<Case> cases = {
        {silent, 3 * 9 + 511, exceeded},
        {silent, 3 * 9 + 512, ""},
        {kCounting, 3 * 9 + 511, exceeded},
        {kCounting, 3 * 9 + 3 * 512, ""},
        {kCounting, 1000, ""},
        {kCounting, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ScriptRun run = prepared(c.source);
        auto result = run.execute(view, true, std::nullopt,
                                  {.deadline = in_future,
                                   .input_storage_bytes = 1 << 20,
                                   .output_storage_bytes = c.allowance});
        if (*c.error) {
            ASSERT_FALSE(result) << c.allowance.value_or(0);
            EXPECT_EQ(result.error().fmt(), c.error);
        } else {
            EXPECT_TRUE(result) << result.error().fmt();
        }
    }
    // Without samples the margin alone must fit.
    TelemetryFile empty = telemetry::testing::build(telemetry::testing::samples_with({}));
    FileOutingView none(empty);
    for (const std::uint64_t allowance : {511, 512}) {
        ScriptRun run = prepared(silent);
        auto result = run.execute(none, true, std::nullopt,
                                  {.deadline = in_future,
                                   .input_storage_bytes = 1 << 20,
                                   .output_storage_bytes = allowance});
        EXPECT_EQ(result.has_value(), allowance == 512) << allowance;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting

namespace kelvanor::telemetry::scripting {
namespace {

// A bounded pass pushes its rows in blocks once they run fast: every row gets the value an
// unbounded pass gives it, gaps included, and an output allowance with room for one waiting
// value suffices, as it does for rows pushed one by one.
TEST(ScriptRunPreview, BlocksOfABoundedPassGiveEveryRowItsOwnValue) {
    constexpr std::size_t rows = 5000;
    std::vector<double> times;
    for (std::size_t i = 0; i < rows; ++i)
        times.push_back(static_cast<double>(i) * 0.01);
    TelemetryFile file = telemetry::testing::build(telemetry::testing::samples_with(times));
    file.set_discontinuities_from_flags(
        telemetry::testing::cut_flags(file.sample_count(), {1500, 3200}));
    FileOutingView view(file);
    constexpr const char* source = R"luau(
return { name = "m",
    init = function() return { samples = 0, gaps = 0 } end,
    on_gap = function(state) state.gaps += 1 end,
    on_sample = function(state, sample, emit)
        state.samples += 1
        emit({ timestamp = sample.time, value = state.samples + state.gaps / 10 })
    end }
)luau";
    ScriptRun unbounded_run = prepared(source);
    auto unbounded = unbounded_run.execute(view, true);
    ASSERT_TRUE(unbounded) << unbounded.error().fmt();
    ScriptRun bounded_run = prepared(source);
    auto bounded = bounded_run.execute(
        view, true, std::nullopt,
        {.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1),
         .input_storage_bytes = 1 << 20,
         .output_storage_bytes =
             rows * kOutputSlotBytes + kOutputStorageMarginBytes + kEmittedValueCost});
    ASSERT_TRUE(bounded) << bounded.error().fmt();
    for (std::size_t row = 0; row < rows; ++row)
        ASSERT_EQ((*bounded)->slots.value(row), (*unbounded)->slots.value(row)) << row;
    EXPECT_EQ((*bounded)->slots.value(rows - 1), rows + 0.2);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting

namespace kelvanor::telemetry::scripting {
namespace {

// Bytes of private writable memory the process holds now, as the system counts them against
// its data limit.
std::uint64_t data_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmData:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Runs over an outing whose output slots would take more than the process may still have:
// 0 when the run fails at the output storage limit.
int run_under_a_ceiling() {
    ScriptRun run = prepared();
    const FakeOuting outing = outing_of(std::size_t(1) << 23);  // 64 MiB of times
    rlimit ceiling{};
    ceiling.rlim_cur = data_bytes() + (std::uint64_t(32) << 20);
    ceiling.rlim_max = RLIM_INFINITY;
    ::setrlimit(RLIMIT_DATA, &ceiling);
    auto result = run.execute(outing, true);
    return !result && result.error().fmt() == "script exceeded the native output storage limit" ? 0
                                                                                                : 1;
}

// A process under a memory ceiling can be refused the memory of the output slots even when
// they fit the run's allowance: the run then fails at the output storage limit, and the
// process goes on.
TEST(ScriptRunOutputStorage, SlotsTheProcessCannotHaveAreTheOutputStorageLimit) {
    EXPECT_EXIT(std::exit(run_under_a_ceiling()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
