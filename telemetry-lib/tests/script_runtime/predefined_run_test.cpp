// sample.predefined in runs over the real logger files: recorded channels at
// the row, computed channels through the run's per-lap values.
#include <gtest/gtest.h>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr const char* kPredefinedYawRate = R"luau(
return { name = "predefined yaw rate", kind = "math",
    inputs = { { name = "v", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit)
        local p = sample.predefined
        assert(p.speed == sample.channels.v, "speed reads alike both ways")
        assert(p.delta_t == nil and p.nonsense == nil, "no reference, no such name")
        assert(p[1] == nil, "a number key reads as its text")
        local ok, err = pcall(function() return p[true] end)
        assert(not ok and string.find(tostring(err), "cannot convert boolean to string", 1, true),
            "a key is text or a number")
        emit { timestamp = sample.time, value = p.computed_yaw_rate }
    end }
)luau";

TEST(PredefinedRun, ComputedChannelsMatchTheOutingsOwnColumns) {
    for (const char* name : {"ibt/amg.ibt", "vbo/25IR05_RdAm_FP1_Run05_TL.vbo"}) {
        auto file = open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/" + name);
        ASSERT_TRUE(file) << name;
        FileOutingView view(*file);
        OutingRunRequest request;
        request.source = kPredefinedYawRate;
        request.name = "p";
        auto output =
            execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>(false));
        ASSERT_TRUE(output) << name << ": " << output.error().fmt();
        auto expected = evaluate_channel(ComputedChannel::YawRate, view);
        ASSERT_TRUE(expected);
        std::size_t present = 0;
        for (std::size_t row = 0; row < view.times().size(); ++row) {
            auto value = RunOutputCursor(**output).at(view.times()[row]);
            auto got = std::get<std::optional<double>>(value);
            // Rows of one time merge into the last of them.
            if (row + 1 < view.times().size() && view.times()[row + 1] == view.times()[row])
                continue;
            ASSERT_EQ(got.has_value(), (*expected)[row].has_value()) << name << " row " << row;
            if (got) {
                EXPECT_NEAR(*got, *(*expected)[row], 1e-9) << name << " row " << row;
                ++present;
            }
        }
        EXPECT_GT(present, view.times().size() / 2) << name;
    }
}

// Each sample's `predefined` reads that sample's row: a sample the script
// keeps reads its own values in later callbacks, in on_end and in a later
// pass, and two samples never share one table.
TEST(PredefinedRun, AKeptSampleReadsItsOwnRow) {
    auto samples = telemetry::testing::samples_with({0, 1, 2, 3, 4});
    telemetry::testing::replace_channel(
        samples,
        telemetry::testing::float_channel("speed", {10, 20, 30, 40, 50}, CanonicalUnit::Speed));
    TelemetryFile file = telemetry::testing::build(std::move(samples));
    FileOutingView view(file);
    OutingRunRequest request;
    request.source = R"luau(
return { name = "kept", kind = "math",
    on_sample = function(state, sample, emit)
        local prev = state.prev
        if prev then
            local shared = if prev.predefined == sample.predefined then 1 else 0
            emit { timestamp = sample.time, value = prev.predefined.speed * 10 + shared }
        end
        state.prev = sample
    end,
    on_end = function(state, context, emit)
        local speed = state.prev.predefined.speed
        if speed ~= 50 then error("the last sample read " .. tostring(speed)) end
    end }
)luau";
    request.name = "kept";
    auto run = ScriptRun::prepare(request, std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(run) << run.error().fmt();
    // The first pass holds the last row back; the second feeds it and ends.
    ASSERT_TRUE(run->execute(view, false));
    auto output = run->execute(view, true);
    ASSERT_TRUE(output) << output.error().fmt();
    ASSERT_TRUE(run->done());
    for (std::size_t row = 1; row < 5; ++row)
        EXPECT_EQ((*output)->slots.value(row), 100.0 * static_cast<double>(row)) << row;
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
