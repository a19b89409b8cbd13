// An isolated replay's output is held within the limits' output storage allowance: 9 bytes a
// captured sample of a math script with a 512-byte margin, and the events of an events script
// paid from the whole allowance. Its inputs are held within the run's byte budget.
#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;

constexpr const char* counting = R"luau(
return { name = "count",
    init = function() return { samples = 0 } end,
    on_sample = function(state, sample, emit)
        state.samples += 1
        emit({ timestamp = sample.time, value = state.samples })
    end }
)luau";

constexpr const char* marking = R"luau(
return { name = "marks", kind = "events",
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, type = "mark", text = "a sample" })
    end }
)luau";

// One channel input, the recorded speed.
constexpr const char* reading_speed = R"luau(
return { name = "speed copy",
    inputs = { { name = "v", kind = "channel", default = { channel = "speed" } } },
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = sample.channels.v })
    end }
)luau";

ts::ScriptedMathChannel channel_of(const char* source) {
    auto meta = ts::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ts::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

AnalysisLimits with_output_bytes(std::uint64_t output_bytes) {
    AnalysisLimits limits;
    limits.native_output_bytes = output_bytes;
    return limits;
}

std::expected<ReplayOutcome, ts::ScriptError> replay(
    const char* source, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline = telemetry::ExecutionInstant::clock::now() +
                                           std::chrono::seconds(10)) {
    const telemetry::TelemetryFile file =
        telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2, 3}));
    const ts::FileOutingView outing(file);
    const ts::ScriptedMathChannel script = channel_of(source);
    return replay_isolated_script(IsolatedReplay{.script = script,
                                                 .session_key = "replay",
                                                 .outing = outing,
                                                 .confirmed = 4,
                                                 .laps = {},
                                                 .limits = limits,
                                                 .deadline = deadline});
}

TEST(IsolatedReplay, TheOutputIsHeldWithinItsStorageAllowance) {
    constexpr const char* exceeded = "script exceeded the native output storage limit";
    struct Case {
        const char* name;
        const char* source;
        std::uint64_t allowance;
        const char* error;  // empty: the replay completes
    };
    const std::vector<Case> cases = {
        {"one byte short of the slots and margin", counting, 4 * 9 + 511, exceeded},
        {"no room for the slots at all", counting, 0, exceeded},
        {"the slots and margin exactly", counting, 4 * 9 + 512, ""},
        {"the default allowance", counting, AnalysisLimits{}.native_output_bytes, ""},
        {"events cost 4096 bytes and their texts", marking, 4096, exceeded},
        {"room for the events, which take no slots", marking, 4 * (4096 + 64), ""},
    };
    for (const Case& c : cases) {
        const auto outcome = replay(c.source, with_output_bytes(c.allowance));
        if (*c.error) {
            ASSERT_FALSE(outcome) << c.name;
            // An emission refused inside a callback is a runtime error of its line.
            EXPECT_TRUE(outcome.error().fmt().ends_with(c.error))
                << c.name << ": " << outcome.error().fmt();
        } else {
            ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().fmt();
            EXPECT_TRUE(outcome->complete) << c.name;
        }
    }
}

// The run's byte budget pays 8192 bytes for the run and 16384 for each channel input before
// any sample is read; the output allowance is apart from it.
TEST(IsolatedReplay, TheInputsAreHeldWithinTheRunBudget) {
    constexpr const char* exceeded = "script exceeded the native input storage limit";
    struct Case {
        const char* name;
        const char* source;
        std::uint64_t budget;
        const char* error;  // empty: the replay completes
    };
    const std::vector<Case> cases = {
        {"no inputs, one byte short", counting, 8191, exceeded},
        {"no inputs, the run's part exactly", counting, 8192, ""},
        {"one input, one byte short", reading_speed, 8192 + 16384 - 1, exceeded},
        {"one input, exactly", reading_speed, 8192 + 16384, ""},
        {"the default budget", reading_speed, AnalysisLimits{}.script_run_budget_bytes, ""},
    };
    for (const Case& c : cases) {
        AnalysisLimits limits;
        limits.script_run_budget_bytes = c.budget;
        const auto outcome = replay(c.source, limits);
        if (*c.error) {
            ASSERT_FALSE(outcome) << c.name;
            EXPECT_EQ(outcome.error().fmt(), c.error) << c.name;
        } else {
            ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().fmt();
            EXPECT_TRUE(outcome->complete) << c.name;
        }
    }
}

// A deadline already passed when the replay would start runs nothing.
TEST(IsolatedReplay, APassedDeadlineIsThePreviewExecutionLimit) {
    const auto outcome =
        replay(counting, AnalysisLimits{},
               telemetry::ExecutionInstant::clock::now() - std::chrono::milliseconds(1));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().fmt(), "script exceeded the preview execution limit");
}

}  // namespace
}  // namespace kelvanor::analysis
