#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/scripting/execution/sparse_output_channel.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::float_channel;
using telemetry::testing::int_channel;
using telemetry::testing::replace_channel;
using telemetry::testing::samples_with;

OutingRunRequest request_of(std::string source) {
    OutingRunRequest request;
    request.source = std::move(source);
    request.name = "test";
    return request;
}

CancelFlag no_cancel() {
    return std::make_shared<std::atomic<bool>>(false);
}

TelemetryFile amg() {
    auto file = open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    if (!file)
        throw std::runtime_error(file.error().text());
    return *file;
}

constexpr const char* kSpeedKmh = R"luau(
return {
    name = "Speed (km/h)", unit = "km/h",
    inputs = { { name = "speed", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit)
        local v = sample.channels.speed
        emit({ timestamp = sample.time, value = v and v * 3.6 })
    end,
}
)luau";

TEST(OutingRun, RealOutingGivesOneValuePerRow) {
    FileOutingView view(amg());
    auto output = execute_script_on_outing(request_of(kSpeedKmh), view, no_cancel());
    ASSERT_TRUE(output) << output.error().fmt();
    ASSERT_EQ((*output)->sample_times.size(), view.times().size());
    Column speed = view.base_column(BaseChannel::Speed);
    std::size_t compared = 0;
    for (std::size_t row = 0; row < view.times().size(); row += 97) {
        auto value = RunOutputCursor(**output).at(view.times()[row]);
        auto got = std::get<std::optional<double>>(value);
        ASSERT_EQ(got.has_value(), speed[row].has_value());
        if (got) {
            EXPECT_NEAR(*got, *speed[row] * 3.6, 1e-9);
            ++compared;
        }
    }
    EXPECT_GT(compared, 20u);
    EXPECT_TRUE(std::holds_alternative<RunOutputEnd>(
        RunOutputCursor(**output).at(view.times().back() + 1.0)));
}

TEST(OutingRun, RepeatedTimesMergeAndDiscontinuitiesBecomeGaps) {
    auto samples = samples_with({0, 1, 2, 2, 3, 4}, {float_channel("x", {1, 2, 3, 4, 5, 6})});
    TelemetryFile file = build(std::move(samples));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {3, 0}));
    FileOutingView view(file);
    auto output = execute_script_on_outing(request_of(R"luau(
return { name = "m", inputs = { { name = "x", kind = "channel", default = { channel = "x" } } },
    init = function() return { gaps = 0 } end,
    on_gap = function(state, gap, emit) state.gaps += 1 end,
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = sample.channels.x * 10 + state.gaps })
    end }
)luau"),
                                           view, no_cancel());
    ASSERT_TRUE(output) << output.error().fmt();
    const auto times = (*output)->sample_times.span();
    EXPECT_EQ(std::vector<double>(times.begin(), times.end()),
              (std::vector<double>{0, 1, 2, 3, 4}));
    // Row 2 merged into row 3 (same time): the script saw x = 4 there, after
    // the gap flagged on row 3; the gap on row 0 came before any sample.
    EXPECT_EQ(std::get<std::optional<double>>(RunOutputCursor(**output).at(2)), 42.0);
    EXPECT_EQ(std::get<std::optional<double>>(RunOutputCursor(**output).at(0)), 11.0);
    EXPECT_EQ(std::get<std::optional<double>>(RunOutputCursor(**output).at(4)), 62.0);
}

// A run reads the file's own columns: their gaps, integer values and the
// distance column must reach the script as they are recorded.
TEST(OutingRun, InputsWithGapsAndIntegersReachTheScriptAsRecorded) {
    auto samples =
        samples_with({0, 1, 2, 3, 4, 5},
                     {int_channel("gear", {std::nullopt, 2, 3, std::nullopt, std::nullopt, 6})});
    replace_channel(samples, float_channel("speed", {1, std::nullopt, 3, std::nullopt, 5, 6},
                                           CanonicalUnit::Speed));
    replace_channel(samples, float_channel("distance", {0, 10, std::nullopt, 30, 40, std::nullopt},
                                           CanonicalUnit::Distance));
    TelemetryFile file = build(std::move(samples));
    FileOutingView view(file);
    auto output = execute_script_on_outing(request_of(R"luau(
return { name = "m",
    inputs = { { name = "s", kind = "channel", default = { predefined = "speed" } },
               { name = "g", kind = "channel", default = { channel = "gear" } } },
    on_sample = function(state, sample, emit)
        local c = sample.channels
        emit({ timestamp = sample.time,
               value = (c.s or 9) * 10000 + (c.g or 9) * 100 + (sample.distance_traveled or 99) })
    end }
)luau"),
                                           view, no_cancel());
    ASSERT_TRUE(output) << output.error().fmt();
    const std::vector<double> expected = {10900, 90210, 30399, 90930, 50940, 60699};
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(
            std::get<std::optional<double>>(RunOutputCursor(**output).at(static_cast<double>(row))),
            expected[row])
            << "row " << row;
    }
}

TEST(OutingRun, RefusalsOfInputsAndOutputs) {
    TelemetryFile file = build(samples_with({0, 1, 2}));
    FileOutingView view(file);
    struct Case {
        const char* source;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"return { name = 'm', inputs = { { name = 'c', kind = 'channel' } }, on_sample = "
         "function() end }",
         "invalid script: c: Bind channel 'c' or declare a default"},
        {"return { name = 'm', inputs = { { name = 'd', kind = 'channel', default = { predefined "
         "= 'delta_t' } } }, on_sample = function() end }",
         "invalid script: d: A reference lap is required"},
        {"return { name = 'm', inputs = { { name = 's', kind = 'number', setting = 'Shift' } }, "
         "on_sample = function() end }",
         "invalid script: input 's' needs the script setting 'Shift', which is not set"},
        {"return { name = 'm', on_sample = function(s, sample, emit) emit({ timestamp = "
         "sample.time - 0.5, value = 1 }) end }",
         "invalid script: Math output must use an input sample timestamp"},
        // Every time below 1e-6 is the first sample's.
        {"return { name = 'm', on_sample = function(s, sample, emit) emit({ timestamp = -1e9, "
         "value = 1 }) end }",
         "invalid script: Math output was already emitted for this timestamp"},
        {"return { name = 'm', on_sample = function(s, sample, emit) emit({ timestamp = "
         "sample.time }) emit({ timestamp = sample.time + 0 * 5e-7, value = 1 }) end }",
         "invalid script: Math output was already emitted for this timestamp"},
    };
    for (const auto& c : cases) {
        auto output = execute_script_on_outing(request_of(c.source), view, no_cancel());
        ASSERT_FALSE(output) << c.source;
        EXPECT_EQ(output.error().fmt(), c.error) << c.source;
    }
    // An optional input that cannot be bound is left out: the script reads nil.
    auto optional = execute_script_on_outing(request_of(R"luau(
return { name = 'm', inputs = { { name = 'c', kind = 'channel', optional = true } },
    on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = sample.channels.c or 7 }) end }
)luau"),
                                             view, no_cancel());
    ASSERT_TRUE(optional) << optional.error().fmt();
    EXPECT_EQ(std::get<std::optional<double>>(RunOutputCursor(**optional).at(1)), 7.0);
}

// A run over a captured input range, as previews and isolated runs are: its
// outputs are kept one per sample.
std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute_captured(
    const OutingRunRequest& request, const OutingView& view) {
    auto run = ScriptRun::prepare(request, no_cancel());
    if (!run)
        return std::unexpected(run.error());
    const PreviewLimits captured{std::chrono::steady_clock::now() + std::chrono::hours(1), 1 << 20};
    return run->execute(view, true, std::nullopt, captured);
}

// An output lands on the sample at its time read as the outing's fractional
// sample position: within 1e-6 of a sample, or less than a millionth of a step
// after one, but never in the break before a discontinuity. A captured run
// keeps it in that sample's slot; any other run accepts and refuses the same
// times.
TEST(OutingRun, OutputsLandOnTheSampleTheirFractionalPositionNames) {
    TelemetryFile file = build(samples_with({0.0, 0.01, 0.02, 0.03, 0.04}));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {3}));
    FileOutingView view(file);
    struct Case {
        double timestamp;
        std::optional<std::size_t> row;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {0.01, 1},
        {0.02 - 5e-7, 2},
        {0.01 + 5e-9, 1},
        {-0.5, 0},
        {5e-7, 0},
        {0.01 + 5e-7, std::nullopt},
        {0.015, std::nullopt},
        {0.02 + 5e-9, std::nullopt},  // the break before row 3
        {0.03 + 5e-9, 3},
    };
    for (const Case& c : cases) {
        char source[256];
        std::snprintf(source, sizeof source,
                      "return { name = 'm', on_sample = function() end, on_end = function(s, c, "
                      "emit) emit({ timestamp = %.17g, value = 1 }) end }",
                      c.timestamp);
        for (bool captured : {true, false}) {
            auto output = captured
                              ? execute_captured(request_of(source), view)
                              : execute_script_on_outing(request_of(source), view, no_cancel());
            if (!c.row) {
                EXPECT_FALSE(output) << c.timestamp;
                if (!output) {
                    EXPECT_EQ(output.error().fmt(),
                              "invalid script: Math output must use an input sample timestamp")
                        << c.timestamp;
                }
                continue;
            }
            EXPECT_TRUE(output) << c.timestamp << ": " << output.error().fmt();
            for (std::size_t row = 0; output && captured && row < file.sample_count(); ++row)
                EXPECT_EQ((*output)->slots.value(row),
                          row == *c.row ? std::optional(1.0) : std::nullopt)
                    << c.timestamp << " row " << row;
        }
    }
}

// A run without a captured range keys its outputs by their exact timestamps:
// two outputs on one sample at different times are both kept, the one at the
// sample's own time is the sample's value, and only an equal timestamp is
// refused. A captured run refuses a second output on a sample however near.
TEST(OutingRun, OutputsAreKeyedByTheirExactTimestampUnlessTheRangeIsCaptured) {
    TelemetryFile file = build(samples_with({0, 1, 2}));
    FileOutingView view(file);
    const std::string kept = "invalid script: Math output was already emitted for this timestamp";
    struct Case {
        const char* what;
        const char* emits;  // in on_sample, with t = sample.time
        std::string plain;  // error of a plain run; empty: it succeeds
        std::string captured;
        std::vector<std::optional<double>> values;  // a plain run's, at each sample's time
    };
    const std::vector<Case> cases = {
        {"just before, then at the sample",
         "emit({ timestamp = t - 5e-7, value = 1 }) emit({ timestamp = t, value = 2 })",
         "",
         kept,
         {2, 2, 2}},
        {"at the sample, then just before",
         "emit({ timestamp = t, value = 2 }) emit({ timestamp = t - 5e-7, value = 1 })",
         "",
         kept,
         {2, 2, 2}},
        {"twice at the sample",
         "emit({ timestamp = t, value = 2 }) emit({ timestamp = t })",
         kept,
         kept,
         {}},
        {"twice just before",
         "emit({ timestamp = t - 5e-7, value = 1 }) emit({ timestamp = t - 5e-7 })",
         kept,
         kept,
         {}},
    };
    for (const Case& c : cases) {
        const std::string source =
            std::string(
                "return { name = 'm', on_sample = function(s, sample, emit) local t = "
                "sample.time ") +
            c.emits + " end }";
        auto captured = execute_captured(request_of(source), view);
        EXPECT_EQ(captured ? std::string() : captured.error().fmt(), c.captured) << c.what;
        auto plain = execute_script_on_outing(request_of(source), view, no_cancel());
        EXPECT_EQ(plain ? std::string() : plain.error().fmt(), c.plain) << c.what;
        if (!plain)
            continue;
        std::vector<std::optional<double>> values;
        RunOutputCursor cursor(**plain);
        for (double t : view.times())
            values.push_back(std::get<std::optional<double>>(cursor.at(t)));
        EXPECT_EQ(values, c.values) << c.what;
        // Both outputs of every sample are kept, each at its own time.
        SparseOutputChannel sparse(**plain);
        EXPECT_EQ(std::vector<double>(sparse.times().begin(), sparse.times().end()),
                  (std::vector<double>{-5e-7, 0, 1 - 5e-7, 1, 2 - 5e-7, 2}))
            << c.what;
    }
}

// The search from a hint finds what the full search finds, for every hint:
// before, at and after the answer, near it and far from it.
TEST(OutputPlacement, SearchFromAHintFindsWhatTheFullSearchFinds) {
    std::vector<double> times;
    for (int i = 0; i < 40; ++i)
        times.push_back(0.1 * i);
    const std::vector<std::size_t> after_gap = {25};
    std::vector<double> stamps = {-1.0, 0.0,          0.05,       0.1 + 5e-9, 1.0 - 9e-7,
                                  2.0,  2.0 + 1e-6,   2.4 + 1e-9, 3.9,        3.9 + 2e-6,
                                  1e9,  std::nan(""), INFINITY};
    for (double t : stamps) {
        for (std::size_t from = 0; from <= times.size() + 1; ++from)
            EXPECT_EQ(sample_for_output_time(times, t, after_gap, from),
                      sample_for_output_time(times, t, after_gap))
                << t << " from " << from;
    }
}

// A math channel over an outing still being recorded reads the rows its
// writer confirmed, holds back those with the newest time (a later row may
// repeat it) and leaves on_end to the run over the finished outing.
TEST(ScriptEvaluationControl, ARunOverALiveOutingReadsTheConfirmedRowsAndDoesNotEnd) {
    constexpr const char* kOneBehind = R"luau(
return { name = "m",
    on_sample = function(state, sample, emit)
        if state.previous then emit({ timestamp = state.previous, value = 1 }) end
        state.previous = sample.time
    end,
    on_end = function(state, context, emit)
        if state.previous then emit({ timestamp = state.previous, value = 2 }) end
    end }
)luau";
    struct Case {
        std::optional<std::uint64_t> confirmed;  // nothing: the recording is finished
        std::vector<std::optional<double>> slots;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {1, 1, 1, 1, 2}},
        {5, {1, 1, 1, std::nullopt}},
        {3, {1, std::nullopt}},
    };
    for (const Case& c : cases) {
        TelemetryFile file = build(samples_with({0, 1, 2, 3, 4}));
        file.storage().write()->input_boundary = c.confirmed;
        auto evaluation = ScriptEvaluation::start(request_of(kOneBehind));
        evaluation->run_over(OutingPart{file, std::nullopt});
        auto output = evaluation->wait();
        ASSERT_TRUE(output) << output.error().fmt();
        std::vector<std::optional<double>> slots;
        for (std::size_t i = 0; i < (*output)->sample_times.size(); ++i)
            slots.push_back((*output)->slots.value(i));
        EXPECT_EQ(slots, c.slots) << c.confirmed.value_or(0);
    }
}

TEST(OutingRun, BackwardsOrNonFiniteRowTimesAreRefused) {
    TelemetryFile file = build(samples_with({0, 1, 2}));
    // A view whose times run backwards at row 2.
    class Backwards final : public OutingView {
      public:
        explicit Backwards(TelemetryFile f) : inner_(std::move(f)) {}
        std::span<const double> times() const override { return times_; }
        const std::vector<OutingPart>& parts() const override { return inner_.parts(); }
        std::optional<PartTime> part_at(double t) const override { return PartTime{0, t}; }
        bool has_track() const override { return false; }
        MandatoryChannelNames mandatory_channel_names() const override {
            return inner_.mandatory_channel_names();
        }
        std::optional<ChannelName> mandatory_channel(MandatoryChannel r) const override {
            return inner_.mandatory_channel(r);
        }
        bool records_channel(const ChannelName& n) const override {
            return inner_.records_channel(n);
        }
        std::vector<ChannelName> recorded_channels() const override {
            return inner_.recorded_channels();
        }
        std::optional<CanonicalUnit> mandatory_unit(MandatoryChannel r) const override {
            return inner_.mandatory_unit(r);
        }
        std::optional<CanonicalUnit> channel_unit(const ChannelName& n) const override {
            return inner_.channel_unit(n);
        }
        Column recorded_values(const ChannelName& n) const override {
            return inner_.recorded_values(n);
        }
        std::optional<double> base_value(BaseChannel c, std::size_t r) const override {
            return inner_.base_value(c, r);
        }
        std::optional<double> track_distance(std::size_t) const override { return std::nullopt; }
        std::optional<double> distance_traveled(std::size_t) const override { return std::nullopt; }
        std::optional<double> elapsed_time(std::size_t) const override { return std::nullopt; }
        std::vector<double> times_ = {0, 1, 0.5};

      private:
        FileOutingView inner_;
    };
    Backwards view(file);
    auto source = "return { name = 'm', on_sample = function() end }";
    auto backwards = execute_script_on_outing(request_of(source), view, no_cancel());
    EXPECT_EQ(backwards.error().fmt(),
              "invalid script: Input row 2 has a non-finite or backwards timestamp (0.5).");
    view.times_ = {0, 1, std::nan(""), 3, 4, 5, 6, 7};
    auto not_finite = execute_script_on_outing(request_of(source), view, no_cancel());
    EXPECT_EQ(not_finite.error().fmt(),
              "invalid script: Input row 2 has a non-finite or backwards timestamp (NaN).");
}

std::vector<double> long_times(std::size_t rows) {
    std::vector<double> times(rows);
    for (std::size_t i = 0; i < rows; ++i)
        times[i] = static_cast<double>(i) / 60.0;
    return times;
}

constexpr const char* kSlowScript = R"luau(
return { name = "slow", on_sample = function(state, sample, emit)
    local x = 0
    for i = 1, 20000 do x += math.sin(i) end
    emit({ timestamp = sample.time, value = x })
end }
)luau";

TEST(ScriptEvaluationControl, ACancelledRunStopsWithin100Ms) {
    TelemetryFile file = build(samples_with(long_times(200000)));
    auto evaluation = ScriptEvaluation::start(request_of(kSlowScript));
    evaluation->run_over(OutingPart{file, std::nullopt});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(evaluation->done());
    auto asked = std::chrono::steady_clock::now();
    evaluation->cancel();
    evaluation->wait();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
    EXPECT_EQ(evaluation->wait().error(), ScriptError::cancelled());
}

TEST(ScriptEvaluationControl, TheOverallDeadlineEndsALongRun) {
    TelemetryFile file = build(samples_with(long_times(200000)));
    OutingRunRequest request = request_of(kSlowScript);
    request.limits.overall = std::chrono::milliseconds(50);
    auto evaluation = ScriptEvaluation::start(request);
    evaluation->run_over(OutingPart{file, std::nullopt});
    EXPECT_EQ(evaluation->wait().error(), ScriptError::time_limit());
}

// A channel's run has no overall deadline unless its request sets one: on a
// clock that finds half a second more processor time at every reading, a run
// over a long outing still reaches its end, seconds past the budget of the
// script's declaration read. A stall of the test itself there reads the clock
// too, so one reading must stay well inside that budget.
TEST(ScriptEvaluationControl, ARunWithoutAnOverallDeadlineRunsAsLongAsItsRowsTake) {
    TelemetryFile file = build(samples_with(long_times(200000)));
    OutingRunRequest request = request_of(kSpeedKmh);
    request.limits.per_call.time_limit = std::chrono::hours(1000000);
    auto readings = std::make_shared<int>(0);
    ASSERT_TRUE(install_execution_clock([readings] {
        return std::optional<ExecutionDuration>(std::chrono::milliseconds(500) * (*readings)++);
    }));
    auto output = execute_script_on_outing(request, FileOutingView(file), no_cancel());
    remove_execution_clock();
    EXPECT_GT(*readings, 2);
    ASSERT_TRUE(output) << output.error().fmt();
    EXPECT_EQ((*output)->slots.settled(), file.sample_count());
}

TEST(ScriptEvaluationControl, DroppingTheLastHandleCancels) {
    TelemetryFile file = build(samples_with(long_times(200000)));
    {
        auto evaluation = ScriptEvaluation::start(request_of(kSlowScript));
        evaluation->run_over(OutingPart{file, std::nullopt});
    }
    // The worker holds the storage until it stops; it lets go quickly.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (file.storage().use_count() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(file.storage().use_count(), 1);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
