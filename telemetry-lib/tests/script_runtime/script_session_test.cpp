/*
 * Drives script sessions through their whole life: opening, samples, gaps, the end of the stream
 * and the time limits. Each test opens a small Luau script, feeds it hand-made samples and checks
 * the emissions or the exact error text. Scripts that must report more than numbers put their
 * findings into an error message, which the test then searches. A recurring point is what closes a
 * session: an error raised in a callback, an exceeded time limit or finish() does, while a refused
 * timestamp or a callback bound to a non-function leaves it open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Opens a session under the standard limits, with optional numeric parameters for the script. A
// refusal is recorded as a failure and gives null, so tests assert on the pointer before using it.
std::unique_ptr<ScriptSession> open_session(const std::string& source,
                                            std::map<std::string, double> numbers = {},
                                            std::string name = "validation") {
    auto session = ScriptSession::open(source, {}, numbers, std::move(name), kStandardScriptLimits);
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().fmt());
    return session ? std::move(*session) : nullptr;
}

// Sets nothing but the time and, if given, the lap. Without a lap_start_time, a lap change is
// reported at the sample's own time.
ScriptSample sample_at(double time, std::optional<std::uint32_t> lap = std::nullopt) {
    ScriptSample sample;
    sample.time = time;
    sample.lap = lap;
    return sample;
}

// A math script that emits a text of what it saw as its value's timestamp
// is not possible, so these scripts record into their state and emit numbers.
constexpr const char* kEchoDt = R"luau(
return {
    name = "dt", kind = "math",
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = sample.dt })
    end,
    on_gap = function(state, gap, emit)
        state.gaps = (state.gaps or 0) + 1
    end,
}
)luau";

TEST(ScriptSessionOpen, RefusesWhatIsNotAStreamingScript) {
    struct Case {
        const char* source;
        // The whole formatted text, compared exactly, so the prefix that tells an invalid script
        // from a runtime error is checked too.
        const char* error;
    };
    // A script may leave init out, but an init that is present has to return a table: nil is
    // refused just like 5. The last script never leaves init, which shows that the time limit
    // already applies while the session is being opened.
    const std::vector<Case> cases = {
        {R"(return { name = "a", kind = "aggregation", on_sample = function() end,
                     result = function() end })",
         "invalid script: an aggregation script has no sample callbacks; choose it as an "
         "aggregation"},
        {R"(return { name = "m", init = function() return nil end, on_sample = function() end })",
         "runtime error: cannot convert nil to table"},
        {R"(return { name = "m", init = function() return 5 end, on_sample = function() end })",
         "runtime error: cannot convert number to table"},
        {R"(return 5)", "invalid script: script must return a table, got number"},
        {R"(return { name = "m" })",
         "invalid script: script has no 'on_sample' function; the compute/Series interface is "
         "no longer supported"},
        {R"(return { name = "m", init = function() while true do end end,
                     on_sample = function() end })",
         "script exceeded the time limit"},
    };
    for (const auto& c : cases) {
        // The limit of 100 milliseconds lets the script with the endless init fail quickly.
        ScriptLimits limits{64ull << 20, std::chrono::milliseconds(100)};
        auto session = ScriptSession::open(c.source, {}, {}, "validation", limits);
        // Ends the test if a script was accepted, since there would be no error to read on the
        // next line.
        ASSERT_FALSE(session.has_value()) << c.source;
        EXPECT_EQ(session.error().fmt(), c.error) << c.source;
    }
}

TEST(ScriptSessionOpen, InitStateAndParamsReachEveryCallback) {
    auto session = open_session(R"luau(
return {
    name = "scaled", kind = "math",
    inputs = { { name = "factor", kind = "number", default = 1 } },
    init = function(params)
        local ok = pcall(function() params.factor = 3 end)
        return { factor = params.factor, writable = not ok }
    end,
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = state.factor * (state.writable and 1 or -1) })
    end,
}
)luau",
                                {{"factor", 2.5}});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->push_sample(sample_at(1.0)));
    auto outputs = session->take_outputs();
    ASSERT_EQ(outputs.values.size(), 1u);
    // The value comes first and the timestamp second. The script's writable flag is true when the
    // write to params was refused, so a positive 2.5 proves both that the given factor replaced
    // the default of 1 and that params is read-only. An accepted write would have given -3.
    EXPECT_EQ(outputs.values[0], (EmittedValue{2.5, 1.0}));
}

TEST(ScriptSessionSamples, DtLapsAndGapsFollowTheStream) {
    auto session = open_session(R"luau(
return {
    name = "trace", kind = "math",
    init = function() return { log = {} } end,
    on_lap = function(state, lap, emit)
        table.insert(state.log, string.format("lap %s->%s@%s", tostring(lap.previous),
            tostring(lap.lap), tostring(lap.time)))
    end,
    on_sample = function(state, sample, emit)
        table.insert(state.log, "dt " .. tostring(sample.dt))
    end,
    on_gap = function(state, gap, emit)
        table.insert(state.log, string.format("gap %s %s %s", tostring(gap.before),
            tostring(gap.after), gap.reason))
    end,
    on_end = function(state, context, emit)
        emit({ timestamp = context.time, value = #state.log })
        error(table.concat(state.log, "|"))
    end,
}
)luau");
    ASSERT_TRUE(session);
    ScriptSample first = sample_at(1.0, 1);
    // Gives the lap a start before its first sample, so the log can show that on_lap reports 0.5
    // and not the sample's 1.0.
    first.lap_start_time = 0.5;
    ASSERT_TRUE(session->push_sample(first));
    ASSERT_TRUE(session->push_sample(sample_at(2.0, 1)));
    // Two gaps in a row without a sample between them. The first passes a time and the second
    // none, and each must reach on_gap separately.
    ASSERT_TRUE(session->push_gap(3.0, "synthetic gap"));
    ASSERT_TRUE(session->push_gap(std::nullopt, "missing timestamp"));
    ASSERT_TRUE(session->push_sample(sample_at(3.0)));
    auto ended = session->finish();
    // The failure is intended: on_end raises the collected log as its error.
    ASSERT_FALSE(ended);
    // The log fixes several rules at once. on_lap runs before on_sample, and losing the lap counts
    // as a change, hence "lap 1->nil@3". The first sample has no dt and the second has 2 - 1 = 1.
    // The sample at 3 has none again, because a gap breaks the chain of samples. A gap with a time
    // reports the last sample's time before it, here 2, while one without a time reports nil on
    // both sides.
    EXPECT_NE(ended.error().message.find("lap nil->1@0.5|dt nil|dt 1|gap 2 3 synthetic gap|"
                                         "gap nil nil missing timestamp|lap 1->nil@3|dt nil"),
              std::string::npos)
        << ended.error().fmt();
    // The failing on_end's emission is discarded and the session is closed.
    EXPECT_TRUE(session->take_outputs().empty());
    EXPECT_EQ(session->push_sample(sample_at(9.0)).error().fmt(),
              "invalid script: script session is closed");
}

TEST(ScriptSessionSamples, RepeatedOrNonFiniteTimesAreRefusedWithoutClosing) {
    auto session = open_session(kEchoDt);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->push_sample(sample_at(1.0)));
    // An equal time, an earlier one, NaN and infinity are all refused with the same text.
    for (double bad : {1.0, 0.5, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        auto refused = session->push_sample(sample_at(bad));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().fmt(),
                  "invalid script: sample timestamps must be finite and strictly increasing");
    }
    // Accepted only because the refused times were not remembered; had infinity become the last
    // time, nothing could follow it.
    EXPECT_TRUE(session->push_sample(sample_at(1.5)));
    // One emission for each of the two accepted samples. The first has a nil dt and still counts,
    // and the refused ones add nothing.
    EXPECT_EQ(session->take_outputs().values.size(), 2u);
}

// Each pcall in the script's list is followed by another entry, so Luau keeps only its first
// result and no error message gets between the flags.
TEST(ScriptSessionSamples, SampleTablesAreReadOnly) {
    auto session = open_session(R"luau(
return {
    name = "ro", kind = "math",
    on_sample = function(state, sample, emit)
        local results = {
            pcall(function() sample.time = 1 end),
            pcall(function() sample.channels.speed = 1 end),
            pcall(function() setmetatable(sample.predefined, {}) end),
            getmetatable(sample.predefined) == false,
            sample.predefined.speed == nil,
            sample.channels.speed == 12,
            sample.channels.missing == nil,
        }
        local text = ""
        for _, r in results do text ..= tostring(r) .. " " end
        error(text)
    end,
}
)luau");
    ASSERT_TRUE(session);
    ScriptSample sample = sample_at(1.0);
    // One channel is listed without a value and has to read as nil in the script; the other has to
    // read as 12.
    sample.channels = {{"missing", std::nullopt}, {"speed", 12.0}};
    auto failed = session->push_sample(sample);
    ASSERT_FALSE(failed);
    // Three times false means that all three writes were refused. The four times true confirm the
    // hidden metatable, the nil for an unset predefined field and the two channel reads.
    EXPECT_NE(failed.error().message.find("false false false true true true true"),
              std::string::npos)
        << failed.error().fmt();
}

TEST(ScriptSessionLifecycle, FinishRunsOnEndOnceAndAFailedCallbackDropsItsEmissions) {
    auto session = open_session(R"luau(
return {
    name = "m", kind = "math",
    init = function() return { ends = 0 } end,
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = 1 })
        emit({ timestamp = sample.time, value = 2 })
        if sample.time > 1 then error("boom") end
    end,
    on_end = function(state, context, emit)
        state.ends += 1
        emit({ timestamp = context.time, value = state.ends })
    end,
}
)luau");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->push_sample(sample_at(1.0)));
    ASSERT_TRUE(session->finish());
    // A second finish() succeeds without running on_end again; a second run would add a fourth
    // value, 2.
    ASSERT_TRUE(session->finish());
    auto outputs = session->take_outputs();
    ASSERT_EQ(outputs.values.size(), 3u);
    // The third value is the one from on_end, behind the two from the sample. It shows state.ends
    // at 1 and the time of the last sample, and it can still be taken after the session has ended.
    EXPECT_EQ(outputs.values[2], (EmittedValue{1.0, 1.0}));
    EXPECT_EQ(session->push_sample(sample_at(2.0)).error().fmt(),
              "invalid script: script session is closed");

    auto failing = open_session(R"luau(
return { name = "m", on_sample = function(state, sample, emit)
    emit({ timestamp = sample.time, value = 1 })
    emit({ timestamp = sample.time, value = 2 })
    error("boom")
end }
)luau");
    ASSERT_TRUE(failing);
    auto failed = failing->push_sample(sample_at(1.0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ScriptErrorKind::Runtime);
    // Both emissions came before the error, yet they are dropped, since a callback's outputs count
    // only if it returns normally.
    EXPECT_TRUE(failing->take_outputs().empty());
    // Unlike a second finish() after a normal end, finish() after a failed callback reports an
    // error.
    EXPECT_EQ(failing->finish().error().fmt(), "invalid script: script session is closed");
}

// The session's drivers call the callbacks where a Luau host has C code, so
// an error raised at the callback's caller carries no position; one raised
// at a script function's caller names the script's line.
TEST(ScriptSessionLifecycle, AnErrorAtTheCallbacksCallerCarriesNoPosition) {
    const std::string source = R"luau(
local function fail_here(message) error(message, 2) end
return { name = "m",
    on_lap = function(state, lap, emit) if lap.lap == 2 then error("lap two", 2) end end,
    on_sample = function(state, sample, emit)
        if sample.time == 2 then error("level two", 2) end
        if sample.time == 3 then fail_here("helper") end
        if sample.time == 4 then series({1}):map(function() error("mapped", 2) end) end
        if sample.time == 5 then error("far", 9) end
    end,
    on_gap = function() error("gap", 2) end,
    on_end = function() error("end", 2) end }
)luau";
    struct Case {
        double time;
        const char* error;
    };
    // Only fail_here has a script function as its caller, so only that message names a line. It is
    // 7 because the newline right after the opening of the raw string makes the first line empty.
    // Level 9 points beyond the call stack and gives no position either.
    const std::vector<Case> cases = {
        {2.0, "runtime error: level two"},
        {3.0, "runtime error (line 7): [string \"telemetry-script\"]:7: helper"},
        {4.0, "runtime error: mapped"},
        {5.0, "runtime error: far"},
        {6.0, "runtime error: lap two"},
    };
    for (const Case& c : cases) {
        // The first sample passes without an error and sets lap 1. For time 6 the second one moves
        // to lap 2, so on_lap fails before on_sample runs; the other cases stay on lap 1 and fail
        // in on_sample.
        std::vector<ScriptSample> samples = {sample_at(1.0, 1),
                                             sample_at(c.time, c.time == 6.0 ? 2 : 1)};
        auto single = open_session(source);
        ASSERT_TRUE(single && single->push_sample(samples[0]));
        auto failed = single->push_sample(samples[1]);
        ASSERT_FALSE(failed) << c.error;
        EXPECT_EQ(failed.error().fmt(), c.error);

        SampleBlock block;
        for (const auto& sample : samples)
            block.append(sample);
        // A new session is needed, because the failure above closed the first one.
        auto blocks = open_session(source);
        ASSERT_TRUE(blocks);
        auto block_failed = blocks->push_samples(block);
        ASSERT_FALSE(block_failed) << c.error;
        EXPECT_EQ(block_failed.error().fmt(), c.error);
    }
    auto gap = open_session(source);
    ASSERT_TRUE(gap);
    // Gap and end are tried on sessions that have had no sample, so no earlier callback can
    // interfere.
    EXPECT_EQ(gap->push_gap(std::nullopt, "synthetic gap").error().fmt(), "runtime error: gap");
    EXPECT_EQ(open_session(source)->finish().error().fmt(), "runtime error: end");
}

TEST(ScriptSessionLifecycle, OnEndWithoutSamplesSeesNoTime) {
    auto session = open_session(R"luau(
return { name = "m", on_sample = function() end,
    on_end = function(state, context, emit) error("time " .. tostring(context.time)) end }
)luau");
    ASSERT_TRUE(session);
    // The script gets nil as the time when there was no sample, so it can tell this from a stream
    // that ended at 0.
    EXPECT_NE(session->finish().error().message.find("time nil"), std::string::npos);
}

TEST(ScriptSessionLifecycle, ACallbackBoundToANonFunctionFailsWithoutClosing) {
    // The declaration table is looked up on every call, so a script that
    // rebinds a callback changes what is called.
    auto session = open_session(R"luau(
local spec
spec = { name = "m", on_sample = function(state, sample, emit)
    spec.on_gap = 5
    emit({ timestamp = sample.time, value = 1 })
end }
return spec
)luau");
    ASSERT_TRUE(session);
    // This call binds on_gap to 5. The declaration had no on_gap when the session was opened.
    ASSERT_TRUE(session->push_sample(sample_at(1.0)));
    auto refused = session->push_gap(std::nullopt, "synthetic gap");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().fmt(), "runtime error: cannot convert number to function");
    // The refused gap ran no script code, and the session still takes samples, unlike after an
    // error raised inside a callback.
    EXPECT_TRUE(session->push_sample(sample_at(2.0)));
    EXPECT_EQ(session->take_outputs().values.size(), 2u);
}

TEST(ScriptSessionLimits, AnEndlessCallbackFailsAtItsOwnDeadline) {
    // The limits are passed to open directly, because the helper uses the standard ones; 50
    // milliseconds keep the endless loop short.
    ScriptLimits limits{64ull << 20, std::chrono::milliseconds(50)};
    auto session = ScriptSession::open(R"luau(
return { name = "m", on_sample = function(state, sample) while true do end end }
)luau",
                                       {}, {}, "m", limits);
    ASSERT_TRUE(session);
    auto failed = (*session)->push_sample(sample_at(1.0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ScriptError::time_limit());
    EXPECT_EQ((*session)->push_sample(sample_at(2.0)).error().fmt(),
              "invalid script: script session is closed");
}

TEST(ScriptSessionLimits, AnOverallDeadlineCapsEveryCallback) {
    auto session = open_session(R"luau(
return { name = "m", on_sample = function(state, sample) while true do end end }
)luau");
    ASSERT_TRUE(session);
    // The deadline is a point in time and not a duration, so it is set after opening, which then
    // uses up none of the 20 milliseconds.
    session->set_overall_deadline(execution_clock_tick(std::chrono::steady_clock::now()) +
                                  std::chrono::milliseconds(20));
    auto started = std::chrono::steady_clock::now();
    auto failed = session->push_sample(sample_at(1.0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ScriptError::time_limit());
    // The error is the same as for a callback's own limit, so the elapsed time is checked as well.
    // One second leaves ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
