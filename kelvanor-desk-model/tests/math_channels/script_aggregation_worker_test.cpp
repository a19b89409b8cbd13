/*
 * Evaluates Lua aggregation scripts through AggregationCaches, first directly and finally through
 * a worker thread that answers a batch over a channel. The helpers build a request from a script,
 * a sample list, an evaluator number and a snapshot; a request that sets keep_state leaves its
 * running state behind, and a later one naming that snapshot as its base sends just the new
 * samples. The tests pin down when such a state is continued, lost or evicted, and how failures
 * are answered. Each test owns its caches, so nothing carries over between them.
 */
#include "kelvanor-desk-model/math_channels/script_aggregation_worker.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// The scale is written into the source, so different scales give different scripts, and a result
// also tells which script ran: with scale 3 the samples 1 and 2 give 9.
std::string sum_script(int scale = 1) {
    return R"(
return {
  kind = "aggregation",
  name = "sum",
  init = function(inputs) return { sum = 0 } end,
  on_sample = function(state, s, inputs) state.sum += s.value end,
  result = function(state, inputs) return state.sum * )" +
           std::to_string(scale) + R"( end,
}
)";
}

// Nothing is compiled here, so a broken source first shows up as a failed outcome of evaluate.
std::shared_ptr<const ts::ScriptedAggregation> aggregation(std::string source) {
    auto made = std::make_shared<ts::ScriptedAggregation>();
    made->source = std::make_shared<const std::string>(std::move(source));
    return made;
}

// Samples are one second apart. A continuation passes the time after the last one already
// consumed, as samples({5}, 4) does after four samples at 0 to 3.
std::shared_ptr<const std::vector<telemetry::TimedSample>> samples(std::vector<double> values,
                                                                   double first_time = 0) {
    auto made = std::make_shared<std::vector<telemetry::TimedSample>>();
    for (double value : values) {
        made->push_back({.time = first_time, .value = value});
        first_time += 1;
    }
    return made;
}

// Requests with the same evaluator get the same key, since the lap is fixed at 1. A test that
// continues a state must therefore repeat the evaluator and raise the snapshot's version.
AggregationRequest request(std::uint64_t evaluator, std::string source,
                           std::shared_ptr<const std::vector<telemetry::TimedSample>> series,
                           AggregateSnapshot snapshot = {.storage = 1, .version = 1}) {
    return {.key = {.lap_first = 1, .evaluator = evaluator},
            .snapshot = snapshot,
            .aggregation = aggregation(std::move(source)),
            .samples = std::move(series)};
}

// A failed or empty outcome gives NaN, which equals nothing, so the caller's comparison fails as
// well and no missing value is dereferenced.
double value_of(const AggregationOutcome& outcome) {
    const auto* value = std::get_if<AggregateValue>(&outcome);
    EXPECT_TRUE(value && value->value);
    return value && value->value ? value->value->first : std::nan("");
}

TEST(ScriptAggregationWorker, AGrowingLapContinuesFromItsStateAndALostStateSaysSo) {
    AggregationCaches caches;
    auto first = request(7, sum_script(), samples({1, 2, 3, 4}));
    first.keep_state = true;
    EXPECT_EQ(value_of(caches.evaluate(first)), 10.0);

    auto next = request(7, sum_script(), samples({5}, 4), {.storage = 1, .version = 2});
    // The base names the snapshot the kept state has consumed. The request carries just the fifth
    // sample, and 10 + 5 = 15 shows that the first four were not needed again.
    next.base = first.snapshot;
    EXPECT_EQ(value_of(caches.evaluate(next)), 15.0);

    // A continuation from a snapshot the state did not consume never gives a partial value.
    auto stale = request(7, sum_script(), samples({6}, 5), {.storage = 1, .version = 3});
    stale.base = first.snapshot;
    EXPECT_TRUE(std::holds_alternative<AggregateStateLost>(caches.evaluate(stale)));
    auto after_loss = request(7, sum_script(), samples({6}, 5), {.storage = 1, .version = 3});
    // This base is the last snapshot that was evaluated with success, yet it is refused too. The
    // caller has to send the whole lap again after a lost state.
    after_loss.base = next.snapshot;
    EXPECT_TRUE(std::holds_alternative<AggregateStateLost>(caches.evaluate(after_loss)))
        << "the state is gone with the refused continuation";
}

TEST(ScriptAggregationWorker, AScriptThatFailsToCompileFailsEveryTimeAndIsNotCached) {
    AggregationCaches caches;
    // The source ends inside its table. Evaluating it twice shows that the first failure leaves
    // nothing behind that would change the second answer.
    const auto broken = request(3, "return {", samples({1}));
    for (int i = 0; i < 2; ++i) {
        const auto outcome = caches.evaluate(broken);
        ASSERT_TRUE(std::holds_alternative<AggregateFailed>(outcome));
        EXPECT_FALSE(std::get<AggregateFailed>(outcome).text->empty());
    }
}

TEST(ScriptAggregationWorker, TheSeventeenthScriptEvictsTheLeastRecentlyUsedWithItsStates) {
    AggregationCaches caches;
    // Sixteen scripts fill the cache, each keeping a state with the sum 1. The result equals the
    // key because the key is also the scale.
    for (std::uint64_t key = 1; key <= 16; ++key) {
        auto made = request(key, sum_script(static_cast<int>(key)), samples({1}));
        made.keep_state = true;
        EXPECT_EQ(value_of(caches.evaluate(made)), static_cast<double>(key));
    }
    auto again = request(1, sum_script(1), samples({1}));
    again.keep_state = true;
    (void)caches.evaluate(again);  // 1 used again: 2 is the oldest
    EXPECT_EQ(value_of(caches.evaluate(request(17, sum_script(17), samples({1})))), 17.0);
    // Continues a script from version 1 with one more sample of value 2, so a surviving state
    // gives (1 + 2) * key: 3 for key 1 and 9 for key 3. A lost state cannot be mistaken for this,
    // as it is reported by its own type.
    const auto continued = [&](std::uint64_t key) {
        auto next = request(key, sum_script(static_cast<int>(key)), samples({2}, 1),
                            {.storage = 1, .version = 2});
        next.base = AggregateSnapshot{.storage = 1, .version = 1};
        return caches.evaluate(next);
    };
    EXPECT_EQ(value_of(continued(1)), 3.0) << "the script used again kept its state";
    EXPECT_EQ(value_of(continued(3)), 9.0);
    // Last: compiling the evicted script again evicts the next one.
    EXPECT_TRUE(std::holds_alternative<AggregateStateLost>(continued(2)))
        << "the evicted script's state left with it";
}

TEST(ScriptAggregationWorker, AnUnexpectedFailureEmptiesTheCachesAndTheNextRequestCompilesAgain) {
    AggregationCaches caches;
    (void)caches.evaluate(request(1, sum_script(), samples({1})));
    // A request without a sample list brings about the unexpected failure. It has to come back as
    // an outcome with the fixed text, so that one bad request does not end the caller.
    auto broken = request(1, sum_script(), nullptr);
    const auto outcome = caches.evaluate(broken);
    ASSERT_TRUE(std::holds_alternative<AggregateFailed>(outcome));
    EXPECT_EQ(*std::get<AggregateFailed>(outcome).text, aggregation_panicked_text);
    EXPECT_EQ(value_of(caches.evaluate(request(1, sum_script(), samples({2})))), 2.0);
}

TEST(ScriptAggregationWorker, AWindowClipsTheSamples) {
    AggregationCaches caches;
    auto windowed = request(1, sum_script(), samples({1, 2, 3, 4}));
    // Both ends of the window are included: the samples at times 1 and 2 have the values 2 and 3,
    // which add up to 5.
    windowed.key.window = std::pair{1.0, 2.0};
    EXPECT_EQ(value_of(caches.evaluate(windowed)), 5.0);
}

// The largest value of the declared channel "rpm" over the samples the script is fed.
constexpr const char* peak_rpm_script = R"(
return {
  kind = "aggregation", name = "peak rpm",
  inputs = { { name = "rpm", kind = "channel" } },
  on_sample = function(state, s, inputs)
    local rpm = s.channels.rpm
    if rpm ~= nil and (state.peak == nil or rpm > state.peak) then state.peak = rpm end
  end,
  result = function(state, inputs) return state.peak end,
})";

// A script's declared channel is read from the request's lap, at the times of the lap's samples;
// a channel the lap's recording lacks fails the request with the binding's message.
TEST(ScriptAggregationWorker, DeclaredChannelsAreReadFromTheRequestsLap) {
    const traces::test::RealLaps run = traces::test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    const telemetry::LapView& lap = *run.laps[0];
    std::optional<telemetry::ChannelName> recorded;
    // The full recorded name is kept, not just "RPM", because the lookups below need the system it
    // belongs to.
    for (const auto& entry : lap.channels())
        if (entry.name.name == "RPM")
            recorded = entry.name;
    ASSERT_TRUE(recorded);
    auto lap_samples = std::make_shared<std::vector<telemetry::TimedSample>>();
    // The loop repeats the script's own search in C++ and skips positions without a value, as the
    // script skips nil. The samples themselves are all 1.0, so the expected peak can come from the
    // channel alone.
    double expected = -1.0;
    const auto positions = lap.all_sample_positions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        lap_samples->push_back({.time = *lap.time_at(positions.at(i)), .value = 1.0});
        if (auto value = lap.channel_value_at(positions.at(i), *recorded))
            expected = std::max(expected, *telemetry::sample_as_float(*value));
    }
    // with_channel binds the script's declared name to a recorded channel, and lap_source supplies
    // the lap to read it from. Both requests below share the evaluator and the source, so the
    // binding is the one thing that differs between success and failure.
    const auto bound_to = [&](telemetry::ChannelName channel) {
        AggregationRequest made = request(3, peak_rpm_script, lap_samples);
        made.aggregation = std::make_shared<const ts::ScriptedAggregation>(
            made.aggregation->with_channel("rpm", ts::Channel(std::move(channel))));
        made.lap_source = run.laps[0];
        return made;
    };
    AggregationCaches caches;
    EXPECT_EQ(value_of(caches.evaluate(bound_to(*recorded))), expected);

    const auto missing = caches.evaluate(bound_to({recorded->system, "NoSuchChannel"}));
    const auto* failure = std::get_if<AggregateFailed>(&missing);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure->text, "invalid script: rpm: Channel is unavailable in this outing");
}

// The script is fed canonical values of the window's part of the series, its edges interpolated;
// absent values stay absent, and a sample of no unit passes unchanged.
TEST(ScriptAggregationWorker, PreparedSamplesAreClippedAndCanonical) {
    const std::vector<telemetry::TimedSample> series = {{.time = 0, .value = 36.0},
                                                        {.time = 1, .value = std::nullopt},
                                                        {.time = 2, .value = 72.0},
                                                        {.time = 3, .value = 108.0}};
    const telemetry::ConcreteUnit kmh(telemetry::SpeedUnit::KilometersPerHour);
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> window;
        std::optional<telemetry::ConcreteUnit> unit;
        std::vector<std::optional<double>> expected;
    };
    // Dividing km/h by 3.6 turns 36 into 10 m/s. For the window 1.5 to 2.5, the end is
    // interpolated to (72 + 108) / 2 = 90 km/h, or 25 m/s, while the start adds no sample because
    // its left neighbour at time 1 is absent.
    const std::vector<Case> cases = {
        {"as they are", std::nullopt, std::nullopt, {36.0, std::nullopt, 72.0, 108.0}},
        {"no unit",
         std::nullopt,
         telemetry::ConcreteUnit::none(),
         {36.0, std::nullopt, 72.0, 108.0}},
        {"km/h to m/s", std::nullopt, kmh, {10.0, std::nullopt, 20.0, 30.0}},
        {"window and unit", std::pair{1.0, 2.0}, kmh, {std::nullopt, 20.0}},
        {"interpolated edges", std::pair{1.5, 2.5}, kmh, {20.0, 25.0}},
        {"a window ending before it starts", std::pair{2.0, 1.0}, kmh, {}},
    };
    // One buffer is lent to all the calls, so each case copies its values into got before the next
    // call can overwrite them.
    std::vector<telemetry::TimedSample> scratch;
    for (const Case& c : cases) {
        std::vector<std::optional<double>> got;
        for (const auto& sample : prepare_aggregate_samples(series, c.window, c.unit, scratch))
            got.push_back(sample.value);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        // Presence is compared before the values, since an absent sample must stay absent and not
        // turn into a zero. The small tolerance allows for rounding in the unit conversion.
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].has_value(), c.expected[i].has_value()) << c.name << " " << i;
            if (got[i]) {
                EXPECT_NEAR(*got[i], *c.expected[i], 1e-12) << c.name << " " << i;
            }
        }
    }
}

// A quarter of the threads, held between 1 and 4: 12 gives 3, 2 is raised to 1 and 64 is lowered
// to 4. A count of 0, which the standard library reports when it cannot tell, gives 2.
TEST(ScriptAggregationWorker, WorkerCountFollowsTheHardwareThreads) {
    const std::vector<std::pair<unsigned, std::size_t>> cases = {{0, 2}, {2, 1},  {3, 1},  {4, 1},
                                                                 {8, 2}, {12, 3}, {16, 4}, {64, 4}};
    for (const auto& [threads, workers] : cases)
        EXPECT_EQ(aggregation_worker_count(threads), workers) << threads;
}

TEST(ScriptAggregationWorker, AWorkerThreadAnswersABatchInOrder) {
    AggregationWorker worker = start_aggregation_worker(0);
    auto [reply, answers] = AggregationReply::make(1);
    std::vector<AggregationRequest> batch = {request(1, sum_script(), samples({1, 2})),
                                             request(2, "return {", samples({1})),
                                             request(1, sum_script(), samples({5}))};
    // The batch is copied but the reply end is moved into the message, so the worker holds it from
    // here on and the test keeps just the receiving end.
    ASSERT_TRUE(worker.messages.send(
        AggregationWorkerMessage{.evaluate = batch, .forget = {}, .reply = std::move(reply)}));
    const auto results = answers.receive();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3u);
    // The results are matched to the requests by position. The failure in the middle does not stop
    // the batch, and the third request, with the first one's evaluator but no base, starts afresh
    // at 5 instead of continuing to 8.
    EXPECT_EQ(value_of((*results)[0].outcome), 3.0);
    EXPECT_TRUE(std::holds_alternative<AggregateFailed>((*results)[1].outcome));
    EXPECT_EQ(value_of((*results)[2].outcome), 5.0);
}

}  // namespace
}  // namespace kelvanor::desk
