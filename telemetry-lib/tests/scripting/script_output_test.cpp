/*
 * Runs scripted math channels over small in-memory files and checks the values read back from the
 * output. `definition_of` turns a script's source into a channel definition,
 * `run_scripted_channel_on_file` runs it over the samples, and `value` unwraps what the run gives
 * at a file position. Positions count samples and may be fractional, so the tests are mainly about
 * when a value is interpolated and when there is a gap.
 */
#include <gtest/gtest.h>

#include <variant>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/script_output.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::float_channel;
using telemetry::testing::samples_with;

// `meta` holds a pointer inside a result, hence the double dereference. The conditional in the
// message keeps `error()` from being called when the parse succeeded.
ScriptedMathChannel definition_of(const std::string& source) {
    auto meta = parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

// Doubles x, leaving a gap where x is 3.
const std::string doubling =
    "return { name = 'twice_output', inputs = { { name = 'x', kind = 'channel', default = { "
    "channel = 'x' } } }, on_sample = function(s, sample, emit) local x = sample.channels.x "
    "if x ~= 3 then emit({ timestamp = sample.time, value = x * 2 }) else emit({ timestamp = "
    "sample.time, value = nil }) end end }";

// A wrong alternative fails the test but is then read as a gap, so the remaining cases still run.
std::optional<double> value(const RunOutputValue& at) {
    EXPECT_TRUE(std::holds_alternative<std::optional<double>>(at));
    return std::holds_alternative<std::optional<double>>(at) ? std::get<0>(at) : std::nullopt;
}

TEST(ScriptOutput, ReadsTheRunBySampleTimesAndFractionalFilePositions) {
    TelemetryFile file = build(samples_with({10, 11, 12, 13}, {float_channel("x", {1, 2, 3, 4})}));
    auto output = run_scripted_channel_on_file(definition_of(doubling), file);
    ASSERT_TRUE(output) << output.error().fmt();
    ASSERT_EQ(output->sample_count(), 4u);
    EXPECT_EQ(std::vector<double>(output->sample_times().begin(), output->sample_times().end()),
              (std::vector<double>{10, 11, 12, 13}));
    struct Case {
        double position;
        std::optional<double> expected;
    };
    // The outputs are 2, 4, nil and 8, placed by sample index and not by the times 10 to 13.
    // Position 0.25 gives 2 + 0.25 * (4 - 2) = 2.5, while 1.5 touches the nil and gives nothing.
    // Positions before the first or after the last sample are gaps, not extrapolated values.
    const std::vector<Case> cases = {
        {0, 2.0},           {1, 4.0}, {0.25, 2.5},         {1.5, std::nullopt},
        {2, std::nullopt},  {3, 8.0}, {3.5, std::nullopt}, {4, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(output->value_at_file_position(c.position)), c.expected) << c.position;
}

// Emits 2x on even samples only, nothing from x = 30 to 38 (a hole) and nil at x = 50.
const std::string sparse_doubling =
    "return { name = 'sparse_output', inputs = { { name = 'x', kind = 'channel', default = { "
    "channel = 'x' } } }, on_sample = function(s, sample, emit) local x = sample.channels.x "
    "if x >= 30 and x <= 38 then return end "
    "if x == 50 then emit({ timestamp = sample.time, value = nil }) "
    "elseif x % 2 == 0 then emit({ timestamp = sample.time, value = x * 2 }) end end }";

// Samples the script emitted nothing for read the line between the outputs around them, both
// where a growing lap reads the run and in the column a plot draws, unless the outputs lie
// further apart than four times the script's usual spacing or one of them is nil.
TEST(ScriptOutput, SamplesWithoutOutputReadTheLineBetweenTheirNeighbours) {
    std::vector<double> times;
    std::vector<std::optional<double>> x;
    // Index, row and x are the same number here, so every expected value is simply twice its
    // position.
    for (int i = 0; i < 60; ++i) {
        times.push_back(0.1 * i);
        x.push_back(i);
    }
    TelemetryFile file = build(samples_with(times, {float_channel("x", x)}));
    const ScriptedMathChannel definition = definition_of(sparse_doubling);
    auto output = run_scripted_channel_on_file(definition, file);
    ASSERT_TRUE(output) << output.error().fmt();
    auto column = evaluate_channel(MathChannel::scripted(definition), FileOutingView(file));
    ASSERT_TRUE(column);
    ASSERT_EQ(column->size(), times.size());
    struct Case {
        double position;
        std::optional<double> expected;
    };
    // Outputs normally come every second sample, so the limit is eight samples. Position 41 lies
    // between 80 and 84 and reads 82, but 28 and 40 are twelve samples apart, which leaves 29, 33
    // and 39 empty. The nil at 50 also empties 49 and 51, and 59 has no output after it.
    const std::vector<Case> cases = {
        {1, 2.0},           {2, 4.0},           {1.5, 3.0},         {27, 54.0},
        {29, std::nullopt}, {33, std::nullopt}, {39, std::nullopt}, {41, 82.0},
        {49, std::nullopt}, {50, std::nullopt}, {51, std::nullopt}, {53, 106.0},
        {59, std::nullopt}, {60, std::nullopt},
    };
    const auto expect_near = [](std::optional<double> got, std::optional<double> expected,
                                double position, const char* where) {
        // A failed assertion leaves only this lambda, so the other cases still run, and `*got` is
        // read only when both sides hold a value.
        ASSERT_EQ(got.has_value(), expected.has_value()) << where << " at " << position;
        if (expected) {
            EXPECT_NEAR(*got, *expected, 1e-9) << where << " at " << position;
        }
    };
    for (const auto& c : cases) {
        expect_near(value(output->value_at_file_position(c.position)), c.expected, c.position,
                    "the run");
        const auto row = static_cast<std::size_t>(c.position);
        // The column has whole rows only, so 1.5 and the position 60 past the end are checked
        // against the run alone.
        if (row == c.position && row < column->size()) {
            expect_near((*column)[row], c.expected, c.position, "the column");
        }
    }
}

TEST(ScriptOutput, AFailingScriptGivesItsError) {
    TelemetryFile file = build(samples_with({0, 1}, {float_channel("x", {1, 2})}));
    // The declaration itself is valid, so the failure comes from running `on_sample`.
    const std::string failing =
        "return { name = 'fails_output', on_sample = function(s, sample, emit) error('no') end }";
    EXPECT_FALSE(run_scripted_channel_on_file(definition_of(failing), file));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
