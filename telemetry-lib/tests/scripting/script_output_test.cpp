#include <gtest/gtest.h>

#include <variant>

#include "telemetry-lib/scripting/channels/script_output.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::float_channel;
using telemetry::testing::samples_with;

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
    const std::vector<Case> cases = {
        {0, 2.0},           {1, 4.0}, {0.25, 2.5},         {1.5, std::nullopt},
        {2, std::nullopt},  {3, 8.0}, {3.5, std::nullopt}, {4, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(output->value_at_file_position(c.position)), c.expected) << c.position;
}

TEST(ScriptOutput, AFailingScriptGivesItsError) {
    TelemetryFile file = build(samples_with({0, 1}, {float_channel("x", {1, 2})}));
    const std::string failing =
        "return { name = 'fails_output', on_sample = function(s, sample, emit) error('no') end }";
    EXPECT_FALSE(run_scripted_channel_on_file(definition_of(failing), file));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
