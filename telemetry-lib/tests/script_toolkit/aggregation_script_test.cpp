/*
 * Runs small Luau aggregation scripts through AggregationScript and checks what the callbacks see
 * and what comes out. A script is loaded once, start_range makes the state of a range,
 * push_samples feeds it batches of samples with their channels, and finish_range reads the result,
 * after which the range can still take more samples. evaluate_range covers a whole range in one
 * call. State belongs to a range, so a failed one does not spoil the next range of the same
 * script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using Samples = std::vector<TimedSample>;

// A script that records what each callback saw in its state and returns a
// text of it through a global-free channel: result returns the count, and
// the log is read back with a second script below.
std::string logging_script(const std::string& extra = "") {
    // The result counts log entries, not state.n, so a gap counts as much as a sample. The text in
    // extra is spliced in at the top of result, before its return, and must be whole Luau
    // statements.
    return R"(
return {
  kind = "aggregation",
  name = "log",
  inputs = { { name = "scale", kind = "number", default = 2 } },
  init = function(inputs) return { log = {}, n = 0 } end,
  on_sample = function(state, s, inputs)
    state.n += 1
    table.insert(state.log, string.format("s %s %s %s %s", tostring(s.time), tostring(s.value),
      tostring(s.dt), tostring(s.previous)))
  end,
  on_gap = function(state, gap) table.insert(state.log, "g " .. gap.before .. " " .. gap.after) end,
  result = function(state, inputs)
    )" + extra +
           R"(
    return #state.log * inputs.scale
  end,
}
)";
}

AggregationScript load(const std::string& source, AggregationArguments args = {}) {
    auto script = AggregationScript::load(source, {}, args, kStandardScriptLimits);
    EXPECT_TRUE(script) << (script ? "" : script.error().fmt());
    return std::move(*script);
}

TEST(AggregationScript, SamplesGapsAndCoveredTime) {
    AggregationScript script = load(logging_script());
    // The samples at 0, 1 and the first at 2 reach on_sample, and the one without a value at 1.5
    // becomes a gap. The repeated time 2, the NaN time and the step back to 1 are dropped without
    // a log entry. Covered time is 1.0 because the gap breaks the stretch from 1 to 2, leaving
    // just 0 to 1.
    const Samples samples{{0, 1}, {1, 2}, {1.5, std::nullopt}, {2, 4}, {2, 5}, {NAN, 3}, {1, 9}};
    auto range = script.start_range();
    ASSERT_TRUE(range);
    ASSERT_TRUE(script.push_samples(*range, samples, {}));
    EXPECT_EQ(range->sample_count, 3u);
    auto done = script.finish_range(*range);
    ASSERT_TRUE(done) << done.error().fmt();
    EXPECT_EQ(done->value, 8.0);  // three samples and one gap, times the default scale 2
    EXPECT_EQ(done->covered_time, 1.0);
    // Finishing leaves the range usable: more samples continue it.
    ASSERT_TRUE(script.push_samples(*range, Samples{{3, 1}}, {}));
    EXPECT_EQ(script.finish_range(*range)->value, 10.0);
}

TEST(AggregationScript, ReadOnlyTablesAndResultConversion) {
    struct Case {
        std::string body;  // the callbacks
        std::string expected;
    };
    // A script without init still gets a state table, as the later cases rely on. While result
    // runs, that table is read-only at its top level: writing state.n fails, but the nested write
    // to state.t.y goes through and gives 1 + 2 = 3. NaN and infinity turn into nil, whereas a
    // string is refused.
    const Case cases[] = {
        {"init = function(inputs) return inputs end, on_sample = function() end, "
         "result = function() return 1 end",
         "start: invalid script: init must return a new, writable state table"},
        {"init = function() return 5 end, on_sample = function() end, "
         "result = function() return 1 end",
         "start: invalid script: init must return a state table, got number"},
        {"on_sample = function(state, s) s.value = 1 end, result = function() return 1 end",
         "push failed"},
        {"on_sample = function(state, s) state.n = s.value end, "
         "result = function(state) state.n = 0 return 1 end",
         "finish failed"},
        {"on_sample = function(state, s) state.t = state.t or {} state.t.x = 1 end, "
         "result = function(state) state.t.y = 2 return state.t.x + state.t.y end",
         "3"},
        {"on_sample = function() end, result = function() return 0/0 end", "nil"},
        {"on_sample = function() end, result = function() return math.huge end", "nil"},
        {"on_sample = function() end, result = function() return 'x' end",
         "finish failed: invalid script: result must return a number or nil, got string"},
        {"on_sample = function(state, s) state.n = (state.n or 0) + 1 end, "
         "result = function(state) return state.n end",
         "2"},
    };
    for (const auto& c : cases) {
        std::string source = "return { kind = 'aggregation', name = 'x', " + c.body + " }";
        AggregationScript script = load(source);
        std::string got;
        auto range = script.start_range();
        if (!range) {
            got = "start: " + range.error().fmt();
        } else if (!script.push_samples(*range, Samples{{0, 1}, {1, 2}}, {})) {
            got = "push failed";
        } else if (auto done = script.finish_range(*range); !done) {
            got = "finish failed";
            // The error text is compared just for a refused result type. Other finish failures are
            // reduced to the bare words, so the cases do not depend on the wording of Luau's own
            // runtime errors.
            if (done.error().fmt().find("result must") != std::string::npos)
                got += ": " + done.error().fmt();
        } else {
            // Casting to int makes 3.0 print as "3" instead of std::to_string's "3.000000".
            got = done->value ? std::to_string(static_cast<int>(*done->value)) : "nil";
        }
        EXPECT_EQ(got, c.expected) << c.body;
    }
}

TEST(AggregationScript, FailedRangeStaysFailed) {
    AggregationScript script = load(
        "return { kind = 'aggregation', name = 'x', on_sample = function(state, s) "
        "if s.value > 1 then error('too big') end end, result = function() return 1 end }");
    auto range = script.start_range();
    ASSERT_TRUE(range);
    // The second sample has the value 2, which makes on_sample raise and marks the range as
    // failed.
    EXPECT_FALSE(script.push_samples(*range, Samples{{0, 1}, {1, 2}}, {}));
    // The pushed value 0 would pass the script's own check, so the refusal comes from the failed
    // range and not from the callback. Both push and finish must give the same message.
    for (auto error : {script.push_samples(*range, Samples{{2, 0}}, {}).error(),
                       script.finish_range(*range).error()})
        EXPECT_EQ(error.fmt(),
                  "invalid script: a callback of this range failed; start the range again");
    auto fresh = script.start_range();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(script.finish_range(*fresh)->value, 1.0);
}

// Samples reach on_sample as read-only records that stay as they were when
// kept, however many samples a push holds; a failure names the script's
// line, and the samples before it were all seen.
TEST(AggregationScript, RecordsKeptAcrossManySamplesAndAFailureAmongThem) {
    // The log line for a sample holds its sorted keys, whether it is frozen, whether two writes to
    // it succeeded, the speed and the time of the first record, which is kept in the state. Keys
    // are sorted because pairs promises no order. Logging just samples 1, 2 and 1500 keeps the
    // text short. As result can return nothing but a number or nil, it raises the log as an error
    // so that the test can read it.
    AggregationScript script = load(R"(
return {
  kind = "aggregation", name = "kept",
  inputs = { { name = "speed", kind = "channel" } },
  init = function() return { log = {}, n = 0 } end,
  on_sample = function(state, s, inputs)
    state.n += 1
    if state.n <= 2 or state.n == 1500 then
      local keys = {}
      for k in pairs(s) do table.insert(keys, k) end
      table.sort(keys)
      table.insert(state.log, table.concat(keys, ",") .. " " .. tostring(table.isfrozen(s))
        .. " " .. tostring(pcall(function() s.value = 1 end))
        .. " " .. tostring(pcall(function() s.channels.speed = 1 end))
        .. " " .. tostring(state.n <= 2 and s.channels.speed) .. " " .. tostring(state.kept and state.kept.time))
    end
    if state.n == 1 then state.kept = s end
    if s.time == 1800 then error("stop at " .. state.n) end
  end,
  result = function(state) error(table.concat(state.log, "|")) end,
})");
    Samples samples;
    for (int i = 0; i < 2000; ++i)
        samples.push_back({static_cast<double>(i), 10.0 + i});
    ChannelSamples channels{{"speed", {{0, 0}, {2000, 4000}}}};
    auto range = script.start_range();
    ASSERT_TRUE(range);
    // Stopping at 1700 samples keeps time 1800, where the script raises, out of this range. The
    // span from 0 to 1699 has no gap, hence the covered time.
    ASSERT_TRUE(script.push_samples(*range, std::span(samples).first(1700), channels));
    EXPECT_EQ(range->sample_count, 1700u);
    EXPECT_EQ(range->covered_time, 1699.0);
    auto done = script.finish_range(*range);
    ASSERT_FALSE(done);
    // The first sample has no dt or previous, and nothing is kept yet when it is logged, so its
    // line ends in nil. The second reads speed 2, interpolated at t=1 on the line from 0 to 4000
    // over 2000 s. For sample 1500 the speed field is false because state.n <= 2 fails, and the
    // kept record still says time 0.
    EXPECT_NE(done.error().fmt().find("channels,time,value true false false 0 nil|"
                                      "channels,dt,previous,time,value true false false 2 0|"
                                      "channels,dt,previous,time,value true false false false 0"),
              std::string::npos)
        << done.error().fmt();
    auto failing = script.start_range();
    ASSERT_TRUE(failing);
    auto pushed = script.push_samples(*failing, samples, channels);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().fmt(),
              "runtime error (line 18): [string \"aggregation-script\"]:18: stop at 1801");
}

TEST(AggregationScript, ChannelInputsAndArguments) {
    AggregationScript script = load(R"(
return {
  kind = "aggregation", name = "ratio",
  inputs = { { name = "speed", kind = "channel" }, { name = "k", kind = "number", default = 1 } },
  on_sample = function(state, s, inputs)
    state.sum = (state.sum or 0) + (s.channels.speed or 100) * inputs.k
  end,
  result = function(state) return state.sum end,
})",
                                    {{"k", 10}});
    EXPECT_EQ(script.channel_input_names(), std::vector<std::string>{"speed"});
    ChannelSamples channels{{"speed", {{0, 0}, {2, 4}}}};
    // 0 at t=0, 2 interpolated at t=1, nothing past the last sample at t=3.
    auto done = script.evaluate_range(Samples{{0, 1}, {1, 1}, {3, 1}}, channels);
    ASSERT_TRUE(done) << done.error().fmt();
    // The argument k = 10 replaces the default 1, and the missing speed at t=3 becomes the
    // script's fallback of 100: (0 + 2 + 100) * 10 = 1020.
    EXPECT_EQ(done->value, 1020.0);
    EXPECT_EQ(channel_value_at_time(channels, "speed", 2), 4.0);
    EXPECT_EQ(channel_value_at_time(channels, "other", 2), std::nullopt);
}

// Channels read over several blocks of samples, one denser and one sparser
// than the samples, both with gaps: each sample sees what a lookup of its own
// time gives.
TEST(AggregationScript, ChannelValuesAcrossBlocks) {
    // The result packs two checks into one number. The sum stays below 3500 * (10 + 39000), about
    // 1.4e8, so multiplying the missing count by 1e9 keeps the two apart.
    AggregationScript script = load(R"(
return {
  kind = "aggregation", name = "mix",
  inputs = { { name = "dense", kind = "channel" }, { name = "sparse", kind = "channel" } },
  init = function() return { sum = 0, missing = 0 } end,
  on_sample = function(state, s)
    if s.channels.sparse == nil then state.missing += 1 end
    state.sum += (s.channels.dense or 0) + 1000 * (s.channels.sparse or 0)
  end,
  result = function(state) return state.sum + 1e9 * state.missing end,
})");
    Samples samples;
    for (int i = 0; i < 3500; ++i)
        samples.push_back({i * 0.1, 1.0});
    Samples dense, sparse;
    // The dense channel ends near 333 s and the sparse one runs from 1 to 285.7 s, while the
    // samples go on to 349.9 s. The reads therefore also meet times before the first and after the
    // last channel sample, besides the gaps inside.
    for (int i = 0; i < 9000; ++i)
        dense.push_back({i * 0.037, i % 50 == 7 ? std::nullopt : std::optional<double>(i % 11)});
    for (int i = 0; i < 40; ++i)
        sparse.push_back({i * 7.3 + 1, i == 20 ? std::nullopt : std::optional<double>(i)});
    const ChannelSamples channels{{"dense", dense}, {"sparse", sparse}};
    double sum = 0;
    double missing = 0;
    // This repeats the script's arithmetic in the same order, since EXPECT_EQ below compares the
    // doubles exactly and another grouping could round differently.
    for (const TimedSample& sample : samples) {
        auto d = channel_value_at_time(channels, "dense", sample.time);
        auto p = channel_value_at_time(channels, "sparse", sample.time);
        missing += p ? 0 : 1;
        sum += d.value_or(0) + 1000 * p.value_or(0);
    }
    auto done = script.evaluate_range(samples, channels);
    ASSERT_TRUE(done) << done.error().fmt();
    EXPECT_EQ(done->value, sum + 1e9 * missing);
}

TEST(AggregationScript, LoadRefusals) {
    // The third script lacks both callbacks and on_sample is the one named. The last one ties a
    // number input to a setting and declares no default, so the input has no value and loading
    // fails.
    const std::pair<std::string, std::string> cases[] = {
        {"return { kind = 'math', name = 'm', on_sample = function() end }",
         "'m' is a math script, not an aggregation"},
        {"return { kind = 'aggregation', name = 'a', on_sample = function() end }",
         "aggregation script has no 'result' function"},
        {"return { kind = 'aggregation', name = 'a' }",
         "aggregation script has no 'on_sample' function"},
        {"return { kind = 'aggregation', name = 'a', on_sample = function() end, "
         "result = function() end, inputs = { { name = 'k', kind = 'number', setting = 'gain' } } "
         "}",
         "invalid script: input 'k'"},
    };
    for (const auto& [source, message] : cases) {
        auto script = AggregationScript::load(source, {}, {}, kStandardScriptLimits);
        ASSERT_FALSE(script);
        EXPECT_NE(script.error().fmt().find(message), std::string::npos) << script.error().fmt();
    }
}

// A state that keeps more than a quarter of its limit is collected after
// every batch, so garbage of one batch is gone before the next begins even
// though it came nowhere near the limit.
TEST(AggregationScript, GarbageIsCollectedAfterABatchOnceAQuarterOfTheLimitIsInUse) {
    // The state keeps 3 MiB, above a quarter (2 MiB) of the 8 MiB limit set below. Sample value 1
    // records the memory in use, value 2 drops a 512 KiB string, and the next value 1 records
    // again. The result is the growth between the two readings in kilobytes: about 512 if the
    // string were still there, so a bound of 256 tells the two outcomes apart.
    const std::string source = R"(
return {
  kind = "aggregation",
  name = "garbage",
  init = function() return { kept = string.rep("k", 3 * 1024 * 1024), seen = {} } end,
  on_sample = function(state, s)
    if s.value == 1 then table.insert(state.seen, collectgarbage("count")) end
    if s.value == 2 then local dropped = string.rep("d", 512 * 1024) end
  end,
  result = function(state) return state.seen[2] - state.seen[1] end,
}
)";
    const ScriptLimits limits{.memory_limit = 8ull * 1024 * 1024,
                              .time_limit = std::chrono::seconds(5)};
    auto script = AggregationScript::load(source, {}, {}, limits);
    ASSERT_TRUE(script) << script.error().fmt();
    auto range = script->start_range();
    ASSERT_TRUE(range);
    // The first batch only lets the state settle after init; the next ones
    // read the memory in use, drop garbage, and read it again.
    for (const Samples& batch :
         {Samples{{0, 0}}, Samples{{1, 1}}, Samples{{2, 2}}, Samples{{3, 1}}})
        ASSERT_TRUE(script->push_samples(*range, batch, {}));
    auto done = script->finish_range(*range);
    ASSERT_TRUE(done) << done.error().fmt();
    ASSERT_TRUE(done->value);
    EXPECT_LT(*done->value, 256.0) << "kilobytes left over from the batch before";
}

TEST(AggregationScript, CancelledBeforeInit) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto previous = swap_thread_cancel_flag(flag);
    AggregationScript script = load(logging_script());
    // The flag is raised after loading, so that the script loads normally and it is start_range
    // that gets cancelled.
    flag->store(true);
    auto range = script.start_range();
    // Restored before the first ASSERT, which would leave the test on failure and keep the raised
    // flag on this thread for the tests after it.
    swap_thread_cancel_flag(previous);
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().fmt(), ScriptError::cancelled().fmt());
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
