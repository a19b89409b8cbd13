/*
 * Runs small Luau scripts through run_math_batch over columns in memory and compares the output
 * sample by sample, then drives CapturedOutputSlots directly. The script tests go through two
 * helpers, one returning the values and one reducing the result to its error text. Refusals are
 * compared by their whole text, so a change of wording fails here too.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/scripting/session/captured_output_slots.hpp"
#include "telemetry-lib/scripting/session/math_batch_run.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using Values = std::vector<std::optional<double>>;

// The sample count passed on is times.size(), so the timestamps and the count agree in every call
// made through this helper. An empty entry in times stands for a sample without a time.
std::expected<Values, ScriptError> batch(const std::string& source, Values times,
                                         std::map<std::string, BatchInput> inputs = {}) {
    // Copied rather than moved, because times.size() is still read in the call below.
    auto shared = std::make_shared<const Values>(times);
    return run_math_batch(source, {}, inputs, shared, times.size(), kStandardScriptLimits);
}

// Success becomes "ok", so a script that should have been refused shows up as a plain text
// mismatch.
std::string batch_error(const std::string& source, Values times = {0.0, 0.1, 0.2}) {
    auto result = batch(source, std::move(times));
    return result ? "ok" : result.error().fmt();
}

TEST(MathBatchRun, EmissionsLandOnTheirSamples) {
    // Input 1 at 0.0 gives 2 and input 4 at 0.3 gives 8. At 0.1 the input is missing, so the
    // emission has no value, and the 5 belongs to the sample without a time, which gets no output.
    auto doubled =
        batch(R"luau(
return { name = "double", inputs = { { name = "x", kind = "channel" } },
    on_sample = function(state, sample, emit)
        local x = sample.channels.x
        emit({ timestamp = sample.time, value = x and x * 2 })
    end }
)luau",
              {0.0, 0.1, std::nullopt, 0.3}, {{"x", Values{1.0, std::nullopt, 5.0, 4.0}}});
    ASSERT_TRUE(doubled) << doubled.error().fmt();
    EXPECT_EQ(*doubled, (Values{2.0, std::nullopt, std::nullopt, 8.0}));

    // An emission from on_end may still name an earlier sample: 0.1 is the second of three, so the
    // 7 lands at index 1.
    auto at_end = batch(R"luau(
return { name = "end", on_sample = function() end,
    on_end = function(state, context, emit) emit({ timestamp = 0.1, value = 7 }) end }
)luau",
                        {0.0, 0.1, 0.2});
    ASSERT_TRUE(at_end);
    EXPECT_EQ(*at_end, (Values{std::nullopt, 7.0, std::nullopt}));
    // No samples at all is a success with an empty result, not an error.
    auto empty = batch("return { name = 'e', on_sample = function() end }", {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(MathBatchRun, RefusalsEachWithTheirText) {
    struct Case {
        const char* source;
        const char* error;
    };
    // Each script runs over samples at 0.0, 0.1 and 0.2. In the duplicate case the first emission
    // at 0.1 carries no value, yet it uses up the sample, so the second one with value 2 is
    // refused.
    const std::vector<Case> cases = {
        {"return { name = 'e', kind = 'events', on_sample = function() end }",
         "invalid script: a events script cannot be used as a math channel"},
        {"return { name = 'a', kind = 'aggregation', on_sample = function() end, result = "
         "function() end }",
         "invalid script: a aggregation script cannot be used as a math channel"},
        {"return { name = 'm', on_sample = function(s, sample, emit) emit({ timestamp = "
         "sample.time - 0.05, value = 1 }) end }",
         "invalid script: math output timestamp must identify an input sample"},
        // The mended rule: a timestamp far before the first sample lands nowhere.
        {"return { name = 'm', on_sample = function(s, sample, emit) emit({ timestamp = -1e9, "
         "value = 1 }) end }",
         "invalid script: math output timestamp must identify an input sample"},
        {"return { name = 'm', on_sample = function() end, on_end = function(s, c, emit) "
         "emit({ timestamp = 0.1 }) emit({ timestamp = 0.1, value = 2 }) end }",
         "invalid script: math channel emitted a sample more than once"},
        // Only the sample's own time names it: a time a hair after or before it does not.
        {"return { name = 'm', on_sample = function() end, on_end = function(s, c, emit) "
         "emit({ timestamp = 0.1 + 1e-7, value = 1 }) end }",
         "invalid script: math output timestamp must identify an input sample"},
        {"return { name = 'm', on_sample = function(s, sample, emit) emit({ timestamp = "
         "sample.time - 1e-9, value = 1 }) end }",
         "invalid script: math output timestamp must identify an input sample"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch_error(c.source), c.error) << c.source;
    // The script declares no input, yet the column handed in as x is still measured: one value
    // against two samples.
    auto mismatch = run_math_batch(
        "return { name = 'm', on_sample = function() end }", {}, {{"x", Values{1.0}}},
        std::make_shared<const Values>(Values{0.0, 1.0}), 2, kStandardScriptLimits);
    EXPECT_EQ(mismatch.error().fmt(),
              "invalid script: internal error: input 'x' has 1 samples, expected 2");
    // Called directly because the helper above cannot make the timestamps and the sample count
    // disagree.
    auto counts =
        run_math_batch("return { name = 'm', on_sample = function() end }", {}, {},
                       std::make_shared<const Values>(Values{0.0}), 2, kStandardScriptLimits);
    EXPECT_EQ(counts.error().fmt(), "invalid script: internal error: 1 timestamps for 2 samples");
}

TEST(CapturedOutputSlots, EachSlotMovesOnce) {
    CapturedOutputSlots slots(3);
    // Recording nullopt settles the slot as a gap, which is why the 4.0 that follows is refused.
    ASSERT_TRUE(slots.record(1, std::nullopt));
    EXPECT_EQ(slots.record(1, 4.0).error().message,
              "Math output was already emitted for this timestamp");
    EXPECT_EQ(slots.state(1), CapturedOutputSlots::State::Gap);
    // A gap stores 0.0, so the state is needed to tell it from a recorded zero.
    EXPECT_EQ(slots.stored_value(1), 0.0);
    // Three slots have the indexes 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(slots.record(3, 1.0).error().message,
              "Math output is outside the captured input boundary");
    ASSERT_TRUE(slots.record(2, 5.0));
    EXPECT_EQ(slots.value(2), 5.0);
    // The gap at 1 and the value at 2 count; the refused records and the untouched slot 0 do not.
    EXPECT_EQ(slots.settled(), 2u);
}

// A shared copy and the slots it was taken from each write only their own.
TEST(CapturedOutputSlots, ASharedCopyAndItsOriginalWriteApart) {
    CapturedOutputSlots slots(3000);
    ASSERT_TRUE(slots.record(5, 1.0));
    // Taken after slot 5 is written, so both sides hold that value. The writes that follow fall
    // close to it (6 and 7) and far from it (2500), on both sides.
    CapturedOutputSlots copy = slots.share();
    ASSERT_TRUE(slots.record(6, 2.0));
    ASSERT_TRUE(slots.record(2500, 3.0));
    ASSERT_TRUE(copy.record(7, 4.0));
    slots.extend_to(5000);
    EXPECT_EQ(copy.value(5), 1.0);
    EXPECT_EQ(copy.value(6), std::nullopt);
    EXPECT_EQ(copy.value(2500), std::nullopt);
    EXPECT_EQ(copy.value(7), 4.0);
    EXPECT_EQ(copy.size(), 3000u);
    EXPECT_EQ(slots.value(7), std::nullopt);
    EXPECT_EQ(slots.value(6), 2.0);
    // Slots 5, 6 and 2500 are settled here; slot 7 was written in the copy alone.
    EXPECT_EQ(slots.settled(), 3u);
    EXPECT_EQ(slots.size(), 5000u);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
