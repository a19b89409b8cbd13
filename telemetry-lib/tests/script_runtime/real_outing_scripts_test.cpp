// Scripts as users write them, run over the real logger files in testdata.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/kit/script_kit.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Throws instead of asserting because the ASSERT macros of GoogleTest can only be used in
// functions returning void. An exception that escapes a test makes that test fail.
TelemetryFile open_testdata(const std::string& relative) {
    auto file = open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/" + relative);
    if (!file)
        throw std::runtime_error(file.error().text());
    return *file;
}

// Builds the channel definition from what the script declares about itself, for the tests that
// read a script as a column through evaluate_channel instead of running it with
// execute_script_on_outing.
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

// A stretch opens at the first sample above the threshold and closes at the first one that is not,
// whose time becomes its end: fast from 10.0 and slow again at 12.5 gives one event with the value
// 2.5 s. A missing speed counts as 0 and so closes a stretch. One still open when the outing ends
// is emitted by on_end, without a value.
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
    // Equal neighbours are allowed, since standing still or a missing speed adds nothing. Both
    // rows are dereferenced, which relies on the script emitting a value for every sample, even
    // one without a speed.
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
    // make_shared without arguments value-initializes the flag, so it starts out false.
    auto output = execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>());
    ASSERT_TRUE(output) << output.error().fmt();
    const auto& events = (*output)->events;
    ASSERT_FALSE(events.empty());
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Ids take the name from the request, "events", and not the script's own "Fast stretches",
        // and count from zero in the order of emission.
        EXPECT_EQ(events[i].id, "events:" + std::to_string(i));
        EXPECT_EQ(events[i].event_type, "fast");
        // The end can be dereferenced because both emit calls in the script set one.
        EXPECT_LE(events[i].timestamp, *events[i].end_timestamp);
        EXPECT_GE(events[i].timestamp, view.times().front());
        EXPECT_LE(*events[i].end_timestamp, view.times().back());
    }
}

// The installed threshold example, bound to the speed of a real outing with a
// threshold it crosses: every completed excursion becomes one event carrying
// its peak, and the run does not stop at the first one.
TEST(RealOutingScripts, TheKitThresholdExampleEmitsEveryCompletedInterval) {
    const auto entries = script_kit_entries();
    // Searches by the entry's path through a projection. The entry is read further down, so the
    // check after the search has to stop the test if the path is not found.
    const auto entry = std::ranges::find(
        entries, std::string_view("examples/threshold-events.luau"), &ScriptKitEntry::path);
    ASSERT_NE(entry, entries.end());
    TelemetryFile file = open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    FileOutingView view(file);
    // The predefined name is resolved against the channel names of this very file, and the result
    // is what the script's signal input is bound to.
    auto speed = Channel::from_predefined_name("speed", file.mandatory_channel_names());
    ASSERT_TRUE(speed);
    OutingRunRequest request;
    request.source = std::string(entry->content);
    request.name = "threshold";
    // The keys have to match the input names that the example declares. One input is bound to a
    // channel, the other to the plain number 30, the same number the peaks are compared with
    // below.
    request.args = std::make_shared<const ScriptArgs>(
        ScriptArgs{{"signal", ScriptArgBinding{*speed}}, {"threshold", ScriptArgBinding{30.0}}});
    auto output = execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>());
    ASSERT_TRUE(output) << output.error().fmt();
    const auto& events = (*output)->events;
    ASSERT_GE(events.size(), 2u);
    for (const TelemetryEvent& event : events) {
        EXPECT_EQ(event.event_type, "analysis.threshold");
        ASSERT_TRUE(event.value);
        EXPECT_GT(event.value->value, 30.0);
        EXPECT_EQ(event.value->unit, "");
        ASSERT_TRUE(event.end_timestamp);
        EXPECT_LT(event.timestamp, *event.end_timestamp);
    }
}

// One row's emissions reach the output limit while the rows before it in the
// same block emitted too: the limit counts that row's alone.
constexpr const char* kFloodOneRow = R"luau(
return { name = "Flood", kind = "events",
    init = function() return { rows = 0 } end,
    on_sample = function(state, sample, emit)
        state.rows += 1
        if state.rows ~= 1500 then emit { timestamp = sample.time, type = "row" } return end
        local accepted = 0
        for i = 1, 65537 do
            if pcall(emit, { timestamp = sample.time, type = "flood" }) then accepted += 1 end
        end
        if accepted ~= 65536 then error("accepted " .. accepted) end
    end }
)luau";

// Row 1500 tries 65537 emissions, each inside pcall, so the refused one does not end the script.
// The script counts what was accepted and raises an error unless it is exactly 65536, so a wrong
// limit already fails the run itself.
TEST(RealOutingScripts, ARowThatCatchesTheOutputLimitKeepsWhatItWasAllowed) {
    TelemetryFile file = open_testdata("ibt/amg.ibt");
    FileOutingView view(file);
    OutingRunRequest request;
    request.source = kFloodOneRow;
    request.name = "flood";
    auto output = execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>());
    ASSERT_TRUE(output) << output.error().fmt();
    std::size_t flood = 0;
    // The comparison adds 1 for each flood event and 0 for the others.
    for (const auto& event : (*output)->events)
        flood += event.event_type == "flood";
    EXPECT_EQ(flood, 65536u);
    // The 1499 rows before the flood emit one event each, so well over 1000 others must remain if
    // reaching the limit did not cost them theirs.
    EXPECT_GT((*output)->events.size(), flood + 1000);
}

TEST(RealOutingScripts, TheVboRunsGiveAValuePerDistinctTime) {
    for (const char* name :
         {"vbo/25IR05_RdAm_FP1_Run05_TL.vbo", "vbo/25IR05_RdAm_FP1_Run01_KO.vbo"}) {
        TelemetryFile file = open_testdata(name);
        FileOutingView view(file);
        // The script emits its running sum even where the speed is missing, so every row should
        // hold a value, including a row that shares its time with another.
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

// Lap numbers and lap times as the script sees them over a VBO run whose
// recorded finish line is crossed.
constexpr const char* kLapTimes = R"luau(
return { name = "Lap time",
    init = function() return { laps = 0 } end,
    on_lap = function(state, lap, emit)
        if lap.lap then
            assert(lap.previous == nil or lap.lap == lap.previous + 1, "laps are numbered in order")
            state.laps += 1
        end
    end,
    on_sample = function(state, sample, emit)
        if sample.lap then assert(sample.lap_time >= 0 and sample.lap_start_time <= sample.time) end
        emit { timestamp = sample.time, value = sample.lap and sample.lap * 1000 + state.laps }
    end }
)luau";

TEST(RealOutingScripts, LapsOfTheVboRunReachTheScript) {
    TelemetryFile file = open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    // The finish point is dereferenced right below, so the test has to stop here if the file has
    // none.
    ASSERT_TRUE(file.finish_point());
    // Counts the laps without the script, from the same finish point, to give the script's lap
    // numbers something to be measured against.
    std::size_t detected = LapDetector::from_points(std::make_shared<const TelemetryFile>(file),
                                                    *file.finish_point(), {*file.finish_point()})
                               .detect_all_laps()
                               .size();
    // With a single lap the numbering could not be seen to advance.
    ASSERT_GT(detected, 1u);
    FileOutingView view(file);
    OutingRunRequest request;
    request.source = kLapTimes;
    request.name = "laps";
    auto output = execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>());
    ASSERT_TRUE(output) << output.error().fmt();
    std::set<int> laps;
    // Slot i belongs to sample_times[i]. The script packs two numbers into one value, lap * 1000
    // plus the laps it has counted, so 2002 is lap 2 with two counted, and the integer division
    // gives back 2. This holds while the count stays below 1000. Samples outside a lap are emitted
    // without a value and are skipped.
    for (std::size_t i = 0; i < (*output)->sample_times.size(); ++i) {
        if (auto value = (*output)->slots.value(i))
            laps.insert(static_cast<int>(*value) / 1000);
    }
    // Every detected lap (and the lap in progress at the end) is seen.
    EXPECT_GE(laps.size(), detected);
    EXPECT_LE(laps.size(), detected + 1);
    // The set holds distinct numbers, so a smallest of 1 and a largest equal to its size leave no
    // room for a gap: {1, 2, 4} would have size 3 but end in 4.
    EXPECT_EQ(*laps.begin(), 1);
    EXPECT_EQ(*laps.rbegin(), static_cast<int>(laps.size()));
}

TEST(RealOutingScripts, UnixTimeFollowsTheRecordedStart) {
    TelemetryFile file = open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    // The script's unix_time is expected to build on this recorded start, so the file must have
    // one.
    ASSERT_TRUE(file.start_time());
    FileOutingView view(file);
    OutingRunRequest request;
    request.source = R"luau(
return { name = "clock", on_sample = function(state, sample, emit)
    emit { timestamp = sample.time, value = sample.unix_time }
end }
)luau";
    auto output = execute_script_on_outing(request, view, std::make_shared<std::atomic<bool>>());
    ASSERT_TRUE(output) << output.error().fmt();
    // Recorded on 1 August 2025 at 14:52:19.
    double first = *(*output)->slots.value(0);
    // Taking away the first sample's own time leaves the Unix time of the outing's zero. The
    // tolerance of 86400 s is a full day either way, wider than any time zone offset.
    EXPECT_NEAR(first - view.times().front(), 1754059939.0, 86400.0);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
