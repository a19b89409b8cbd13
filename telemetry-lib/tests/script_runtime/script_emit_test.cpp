/*
 * Drives short Luau scripts through a ScriptSession and checks what becomes of their emissions:
 * which tables are accepted, how refusals read, how events are numbered, and how pending outputs
 * and stored bytes are limited. The two script helpers catch an emission's error and raise it
 * again behind a marker, so a refusal comes back as the error of push_sample. Accepted emissions
 * wait in the session until take_outputs collects them. Timestamps are judged against the input
 * pushed so far, so a sample has to go in before an emission can pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// An events script whose on_sample runs the emission given in `call` and
// reports the caught error as the text of an event.
std::string events_script(const std::string& call) {
    // The raw string is closed around call, so its text is pasted into the inner function and runs
    // as Luau code. pcall turns a refusal into err, and the rethrow puts "refused: " in front of
    // it for outcome to find.
    return R"luau(
return { name = "e", kind = "events", on_sample = function(state, sample, emit)
    local ok, err = pcall(function() )luau" +
           call + R"luau( end)
    if not ok then error("refused: " .. tostring(err)) end
end }
)luau";
}

// Differs from events_script in the script's name and kind alone. With kind math an emission
// passes with just a timestamp, which stands for a sample without a value.
std::string math_script(const std::string& call) {
    return R"luau(
return { name = "m", kind = "math", on_sample = function(state, sample, emit)
    local ok, err = pcall(function() )luau" +
           call + R"luau( end)
    if not ok then error("refused: " .. tostring(err)) end
end }
)luau";
}

// "ok" or the text after "refused: ".
std::string outcome(const std::string& source, double time = 10.0) {
    auto session = ScriptSession::open(source, {}, {}, "validation", kStandardScriptLimits);
    // The prefix shows in a failed expectation that the script never ran, as opposed to an
    // emission being refused.
    if (!session)
        return "open: " + session.error().fmt();
    ScriptSample sample;
    // With the default of 10, the fixed timestamps 1, 3, 4 and 5 in the cases lie in the past,
    // while sample.time + 1 gives 11 and is too late.
    sample.time = time;
    auto pushed = (*session)->push_sample(sample);
    if (pushed)
        return "ok";
    const std::string& message = pushed.error().message;
    auto at = message.find("refused: ");
    // 9 is the length of "refused: ". Without the marker the whole message is returned, so an
    // error raised outside the pcall still shows up in full.
    return at == std::string::npos ? message : message.substr(at + 9);
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size check has to come first: the sizes are unsigned, so the subtraction would wrap
    // around for a text shorter than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Emit, ChecksEachEmissionInOrder) {
    struct Case {
        std::string source;
        std::string result;  // "ok" or the end of the refusal
    };
    const std::string late = "emitted timestamp must be finite and no later than the latest input";
    // The limits are probed on both sides: 16384 bytes of text pass and 16385 do not, and a unit
    // of 129 bytes is one over. A math value may be NaN or absent, but an event's value table
    // needs a finite number. A type made only of blanks counts as empty.
    const std::vector<Case> cases = {
        {math_script("emit({ timestamp = sample.time })"), "ok"},
        {math_script("emit({ timestamp = sample.time, value = 0/0 })"), "ok"},
        {math_script("emit({ timestamp = 3, value = 1 })"), "ok"},
        {math_script("emit({ timestamp = sample.time + 1, value = 1 })"), late},
        {math_script("emit({ timestamp = math.huge, value = 1 })"), late},
        {math_script("emit()"), "bad argument #1 to 'emit' (cannot convert nil to table)"},
        {math_script("emit(5)"), "bad argument #1 to 'emit' (cannot convert number to table)"},
        {math_script("emit({ value = 1 })"), "field 'timestamp': cannot convert nil to number"},
        {math_script("emit({ timestamp = sample.time, value = 'x' })"),
         "field 'value': cannot convert string to number"},
        {events_script("emit({ timestamp = sample.time, type = 'lock' })"), "ok"},
        {events_script("emit({ timestamp = 1, end_timestamp = sample.time, type = 'lock' })"),
         "ok"},
        {events_script("emit({ timestamp = 1, end_timestamp = sample.time + 1, type = 'x' })"),
         "event ends after the latest input"},
        {events_script("emit({ timestamp = 5, end_timestamp = 4, type = 'x' })"),
         "event timestamps must be finite and ordered"},
        {events_script("emit({ timestamp = 5, type = '   ' })"),
         "event identity and type must not be empty"},
        {events_script("emit({ timestamp = 5, type = 'x', text = string.rep('a', 16384) })"), "ok"},
        {events_script("emit({ timestamp = 5, type = 'x', text = string.rep('a', 16385) })"),
         "event exceeds the identity/type (256), text (16384), or unit (128) byte limit"},
        {events_script(
             "emit({ timestamp = 5, type = 'x', value = { value = 1, unit = string.rep('u', 129) "
             "} })"),
         "event exceeds the identity/type (256), text (16384), or unit (128) byte limit"},
        {events_script("emit({ timestamp = 5, type = 'x', value = { value = 1/0, unit = 'm' } })"),
         "event value must be finite"},
        {events_script("emit({ timestamp = 5, type = 'x', value = { unit = 'm' } })"),
         "field 'value': cannot convert nil to number"},
    };
    for (const auto& c : cases) {
        std::string got = outcome(c.source);
        // Comparing the tail leaves room for whatever script position the error text carries in
        // front of the message.
        EXPECT_TRUE(ends_with(got, c.result)) << c.source << "\n got: " << got;
    }
}

// No sample has been pushed when on_gap runs, so there is no latest input to compare with and even
// timestamp 0 is refused.
TEST(Emit, EmissionBeforeAnySampleIsRefused) {
    auto session = ScriptSession::open(R"luau(
return { name = "m", on_sample = function() end,
    on_gap = function(state, gap, emit) emit({ timestamp = 0, value = 1 }) end }
)luau",
                                       {}, {}, "m", kStandardScriptLimits);
    ASSERT_TRUE(session);
    auto refused = (*session)->push_gap(std::nullopt, "synthetic gap");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(ends_with(refused.error().message,
                          "emitted timestamp must be finite and no later than the latest input"));
}

// The middle emission has an empty type and is refused inside its own pcall, so the script carries
// on. It uses up no number: the next accepted event is validation:1, not validation:2.
TEST(Emit, EventsAreNumberedByTheSessionNameAndCarryTheirFields) {
    auto session = ScriptSession::open(events_script(R"(
        emit({ timestamp = 1, type = 'lock', text = 'front left', value = { value = 2.5, unit = 'bar' } })
        pcall(emit, { timestamp = 1, type = '' })
        emit({ timestamp = 2, end_timestamp = 3, type = 'lift' })
    )"),
                                       {}, {}, "validation", kStandardScriptLimits);
    ASSERT_TRUE(session);
    ScriptSample sample;
    sample.time = 3.0;
    ASSERT_TRUE((*session)->push_sample(sample));
    auto outputs = (*session)->take_outputs();
    ASSERT_EQ(outputs.events.size(), 2u);
    EXPECT_EQ(outputs.events[0].id, "validation:0");
    EXPECT_EQ(outputs.events[0].text, "front left");
    EXPECT_EQ(outputs.events[0].value, (EventValue{2.5, "bar"}));
    EXPECT_EQ(outputs.events[1].id, "validation:1");
    EXPECT_EQ(outputs.events[1].end_timestamp, 3.0);
    // 4096 + id + type + unit + text, then 4096 + id + type.
    std::uint64_t charged = (4096 + 12 + 4 + 3 + 10) + (4096 + 12 + 4);
    // The charges are 4125 and 4112 bytes, 8237 together; each id, such as "validation:0", has 12
    // bytes. The budget is read after take_outputs, so collecting the events does not give their
    // bytes back.
    EXPECT_EQ((*session)->native_output_budget(), kUnlimitedOutputBudget - charged);
}

// The limit applies to outputs still waiting in the session, not to the total of a run. One call
// emitting 65537 values is refused, while three calls of 40000 pass, 120000 in all, because each
// batch is taken before the next sample.
TEST(Emit, TheOutputLimitCountsWhatTheOwnerHasNotTaken) {
    auto source = math_script(R"(
        for i = 1, 65537 do emit({ timestamp = sample.time, value = i }) end
    )");
    auto session = ScriptSession::open(source, {}, {}, "m", kStandardScriptLimits);
    ASSERT_TRUE(session);
    ScriptSample sample;
    sample.time = 1.0;
    auto refused = (*session)->push_sample(sample);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(ends_with(refused.error().message,
                          "script exceeded the output limit; consume emissions between input "
                          "batches"));

    auto per_row = ScriptSession::open(math_script(R"(
        for i = 1, 40000 do emit({ timestamp = sample.time, value = i }) end
    )"),
                                       {}, {}, "m", kStandardScriptLimits);
    ASSERT_TRUE(per_row);
    for (double time : {1.0, 2.0, 3.0}) {
        sample.time = time;
        ASSERT_TRUE((*per_row)->push_sample(sample));
        // Taking the batch here is what lets the next push succeed; two untaken batches would
        // already hold 80000 values.
        EXPECT_EQ((*per_row)->take_outputs().values.size(), 40000u);
    }
}

TEST(Emit, TheByteBudgetRefusesWhatItCannotPay) {
    auto session = ScriptSession::open(math_script(R"(
        emit({ timestamp = sample.time, value = 1 })
        emit({ timestamp = sample.time, value = 2 })
    )"),
                                       {}, {}, "m", kStandardScriptLimits);
    ASSERT_TRUE(session);
    (*session)->limit_native_output(1000);
    ScriptSample sample;
    sample.time = 1.0;
    // One math value costs 512 bytes: the first leaves 1000 - 512 = 488, which cannot pay for the
    // second.
    auto refused = (*session)->push_sample(sample);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(
        ends_with(refused.error().message, "script exceeded the native output storage limit"));
    // The refused emission cost nothing; the accepted one's charge stays.
    EXPECT_EQ((*session)->native_output_budget(), 488u);
    // The first value was accepted and charged, yet the failed push leaves nothing to collect.
    EXPECT_TRUE((*session)->take_outputs().empty());
}

TEST(Emit, RefillSaturatesAtTheLargestBudget) {
    auto session = ScriptSession::open(math_script("emit({ timestamp = sample.time, value = 1 })"),
                                       {}, {}, "m", kStandardScriptLimits);
    ASSERT_TRUE(session);
    (*session)->refill_native_output(5);
    // The budget starts at its largest value, so adding 5 must stop there; a plain unsigned
    // addition could wrap to a tiny budget.
    EXPECT_EQ((*session)->native_output_budget(), kUnlimitedOutputBudget);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
