// sample.predefined in runs over the real logger files: recorded channels at
// the row, computed channels through the run's per-lap values.
#include <gtest/gtest.h>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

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

}  // namespace
}  // namespace kelvanor::telemetry::scripting
