/*
 * Asks the aggregate cache for script results on behalf of viewer entities, and checks both the
 * cell that comes back and how many requests were sent to the workers. A lookup that has no result
 * yet answers pending at once; run_until_parked then lets the work finish, the waiting viewer is
 * notified, and the same lookup answers with the value or the failure. Most tests therefore ask,
 * park and ask again. Request counts and installed workers are reached through the app, so each
 * test builds its own CacheRig and counts from zero.
 */
#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "support/script_aggregate_workers.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// The scale is written into the source text, so another scale is another script to the cache,
// while two calls with the same scale give separate records with equal text. For samples 1, 2, 3,
// 4 a scale of 1 results in 10 and a scale of 2 in 20.
std::shared_ptr<const ts::ScriptedAggregation> sum_script(int scale) {
    auto made = std::make_shared<ts::ScriptedAggregation>();
    made->source = std::make_shared<const std::string>(
        R"(return { kind = "aggregation", name = "sum",
  init = function(inputs) return { sum = 0 } end,
  on_sample = function(state, s, inputs) state.sum += s.value end,
  result = function(state, inputs) return state.sum * )" +
        std::to_string(scale) + " end }");
    return made;
}

// Times go up by one per value from the given start, so samples({5}, 2) carries on where
// samples({1, 2}) ended, at times 0 and 1.
std::shared_ptr<const std::vector<telemetry::TimedSample>> samples(std::vector<double> values,
                                                                   double time = 0) {
    auto made = std::make_shared<std::vector<telemetry::TimedSample>>();
    for (double value : values)
        made->push_back({.time = time++, .value = value});
    return made;
}

struct Viewer {
    int notified = 0;
};

struct CacheRig {
    // Declared first because the members below are built from it in this order. Destruction runs
    // the other way, so the subscriptions and entities go before the app they belong to.
    kui::TestApp test;
    kui::App& app = test.app();
    kui::Entity<Viewer> first = app.new_entity_with(Viewer{});
    kui::Entity<Viewer> second = app.new_entity_with(Viewer{});
    std::vector<kui::Subscription> watching;

    CacheRig() {
        for (auto* viewer : {&first, &second})
            watching.push_back(app.observe(*viewer, [](const kui::Entity<Viewer>& v, kui::App& a) {
                // The count is raised without a notify, as a notify here would call this same
                // observer again.
                a.update(v, [](Viewer& seen, kui::Context<Viewer>&) { ++seen.notified; });
            }));
    }

    // Storage and first lap are fixed, so lookups differ by script and version. The version stands
    // for the state of the data: a test that lets a lap grow has to raise it.
    ScriptAggregateLookup lookup(std::shared_ptr<const ts::ScriptedAggregation> script,
                                 std::shared_ptr<const std::vector<telemetry::TimedSample>> series,
                                 std::uint64_t version = 1) {
        return {.script = std::move(script),
                .lap_first = 1,
                .series = {.snapshot = {.storage = 1, .version = version}, .samples = series}};
    }
    AggregateCell ask(const ScriptAggregateLookup& lookup, const kui::Entity<Viewer>& viewer) {
        // The viewer's id tells the cache whom to notify when a pending cell gets its answer.
        return script_aggregate_value(lookup, viewer.id(), app);
    }
    int notified(const kui::Entity<Viewer>& viewer) { return viewer.read(app).notified; }
};

// An empty result can mean a ready cell without a value or a cell that is not ready. The second
// also records a test failure, but the test goes on.
std::optional<double> ready_value(const AggregateCell& cell) {
    const auto* ready = std::get_if<AggregateReady>(&cell);
    EXPECT_TRUE(ready) << "cell kind " << cell.index();
    return ready ? ready->value : std::nullopt;
}

TEST(ScriptAggregateCells, TwoViewsAskingTogetherCauseOneRequestAndAreNotifiedOnce) {
    CacheRig rig;
    const auto lookup = rig.lookup(sum_script(1), samples({1, 2, 3, 4}));
    EXPECT_TRUE(std::holds_alternative<AggregatePending>(rig.ask(lookup, rig.first)));
    EXPECT_TRUE(std::holds_alternative<AggregatePending>(rig.ask(lookup, rig.second)));
    rig.test.run_until_parked();
    // The second view joined the request that the first had caused, yet each view gets a
    // notification of its own.
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 1u);
    EXPECT_EQ(rig.notified(rig.first), 1);
    EXPECT_EQ(rig.notified(rig.second), 1);
    EXPECT_EQ(ready_value(rig.ask(lookup, rig.first)), 10.0);
}

TEST(ScriptAggregateCells, AnEditedScriptIsRecomputedOnceAndTheOldValueShowsMeanwhile) {
    CacheRig rig;
    const auto series = samples({1, 2, 3, 4});
    (void)rig.ask(rig.lookup(sum_script(1), series), rig.first);
    rig.test.run_until_parked();
    // This sum_script(1) is a new record with the same text, and it still finds the entry: scripts
    // are matched by content, not by pointer.
    EXPECT_EQ(ready_value(rig.ask(rig.lookup(sum_script(1), series), rig.first)), 10.0);
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 1u)
        << "the same script and data are cached";

    // The script file changed: the library's record is a new one with another source.
    const auto edited = rig.lookup(sum_script(2), series);
    EXPECT_TRUE(std::holds_alternative<AggregatePending>(rig.ask(edited, rig.first)));
    // Asking again while the answer is outstanding must not queue a second request, hence the
    // count of 2 after parking and not 3.
    EXPECT_TRUE(std::holds_alternative<AggregatePending>(rig.ask(edited, rig.first)));
    rig.test.run_until_parked();
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 2u);
    EXPECT_EQ(ready_value(rig.ask(edited, rig.first)), 20.0);
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 2u);
}

TEST(ScriptAggregateCells, AMissingChannelIsReadyEmptyAndALoadingLapIsPending) {
    CacheRig rig;
    auto lookup = rig.lookup(sum_script(1), samples({1}));
    lookup.series.state = AggregateLapSeries::State::unavailable;
    // The answer is there without parking, since an unavailable series needs no worker. The
    // samples set on the lookup are ignored in both states.
    EXPECT_EQ(ready_value(rig.ask(lookup, rig.first)), std::nullopt);
    lookup.series.state = AggregateLapSeries::State::loading;
    EXPECT_TRUE(std::holds_alternative<AggregatePending>(rig.ask(lookup, rig.first)));
    rig.test.run_until_parked();
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 0u);
}

TEST(ScriptAggregateCells, AFailingScriptShowsItsTextUntilTheDataChanges) {
    CacheRig rig;
    auto broken = std::make_shared<ts::ScriptedAggregation>();
    // The table is never closed, so the script cannot be parsed.
    broken->source = std::make_shared<const std::string>("return {");
    const auto lookup = rig.lookup(broken, samples({1}));
    (void)rig.ask(lookup, rig.first);
    rig.test.run_until_parked();
    // The failure is kept like a value: this second lookup returns it without sending the broken
    // script again.
    const AggregateCell cell = rig.ask(lookup, rig.first);
    ASSERT_TRUE(std::holds_alternative<AggregateCellFailed>(cell));
    EXPECT_FALSE(std::get<AggregateCellFailed>(cell).text->empty());
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 1u);
}

TEST(ScriptAggregateCells, AGrowingLapIsThrottledAndItsViewWokenWhenTheWaitEnds) {
    CacheRig rig;
    auto lookup = rig.lookup(sum_script(1), samples({1, 2}));
    lookup.series.growing = true;
    (void)rig.ask(lookup, rig.first);
    rig.test.run_until_parked();
    EXPECT_EQ(ready_value(rig.ask(lookup, rig.first)), 3.0);

    // Version 2 holds the samples 1, 2, 5. The samples_since callback hands over only the 5, at
    // time 2, which is what a kept state of 1 + 2 = 3 needs to reach 8.
    auto grown = rig.lookup(sum_script(1), samples({1, 2, 5}), 2);
    grown.series.growing = true;
    grown.series.samples_since = [](const AggregateSnapshot&) { return samples({5}, 2); };
    rig.test.advance_clock(std::chrono::milliseconds(50));
    // Read before the lookup, so that the notification for the first result is not counted as the
    // wake-up.
    const int before = rig.notified(rig.first);
    const AggregateCell waiting = rig.ask(grown, rig.first);
    ASSERT_TRUE(std::holds_alternative<AggregatePending>(waiting));
    EXPECT_EQ(std::get<AggregatePending>(waiting).value, 3.0) << "the previous value meanwhile";
    // 50 + 60 = 110 ms passes the 100 ms wait. The wake-up only tells the view to look again; the
    // test does so before it expects the new sum.
    rig.test.advance_clock(std::chrono::milliseconds(60));
    EXPECT_EQ(rig.notified(rig.first), before + 1) << "woken once the 100 ms have passed";
    (void)rig.ask(grown, rig.first);
    rig.test.run_until_parked();
    EXPECT_EQ(ready_value(rig.ask(grown, rig.first)), 8.0) << "continued with the new sample";
}

TEST(ScriptAggregateCells, AStoppedWorkerFailsEveryPendingCell) {
    CacheRig rig;
    auto [sender, receiver] = BoundedChannel<AggregationWorkerMessage>::make(4);
    { auto gone = std::move(receiver); }  // the worker has stopped listening
    std::vector<AggregationWorker> workers;
    workers.push_back({.messages = std::move(sender), .index = 0});
    // Installed before the first lookup, so that the request meets the closed channel.
    testing::install_script_aggregate_workers(std::move(workers), rig.app);
    const auto lookup = rig.lookup(sum_script(1), samples({1}));
    (void)rig.ask(lookup, rig.first);
    rig.test.run_until_parked();
    const AggregateCell cell = rig.ask(lookup, rig.first);
    ASSERT_TRUE(std::holds_alternative<AggregateCellFailed>(cell));
    EXPECT_EQ(*std::get<AggregateCellFailed>(cell).text, aggregation_stopped_text);
}

TEST(ScriptAggregateCells, AScriptWithAChannelInputIsKeyedByItsGate) {
    CacheRig rig;
    const auto plain = sum_script(1);
    // Unlike the sum script, this one declares an input of kind channel, and that alone makes the
    // gate part of its key. The input is optional, so the script can be asked about without one.
    auto with_input = std::make_shared<ts::ScriptedAggregation>();
    with_input->source = std::make_shared<const std::string>(
        R"(return { kind = "aggregation", name = "against",
  inputs = { { name = "other", kind = "channel", optional = true } },
  on_sample = function(state, s, inputs) end, result = function(state, inputs) return 0 end })");
    // Both declarations are parsed before any lookup. If either text did not parse, the request
    // counts below would say nothing about gates.
    ASSERT_TRUE(ts::parse_script_meta_cached(*with_input->source, {}));
    ASSERT_TRUE(ts::parse_script_meta_cached(*plain->source, {}));
    const AggregateGateContext gate{.first = 3, .second = 4, .mode = 1};
    const auto ask = [&](std::shared_ptr<const ts::ScriptedAggregation> script,
                         std::optional<AggregateGateContext> at) {
        // Every call makes a new sample vector, but storage and version stay the same, so the
        // cache sees unchanged data. Only the script and the gate can cause another request.
        auto lookup = rig.lookup(std::move(script), samples({1, 2}));
        lookup.gate = at;
        (void)rig.ask(lookup, rig.first);
        rig.test.run_until_parked();
    };

    ask(plain, gate);
    ask(plain, AggregateGateContext{3, 4, 2});
    ask(plain, std::nullopt);
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 1u)
        << "no channel input: the gate is moot";
    ask(with_input, gate);
    ask(with_input, gate);
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 2u)
        << "the same gate finds its entry";
    // One request for another mode and one for no gate at all: 2 + 2 = 4.
    ask(with_input, AggregateGateContext{3, 4, 2});
    ask(with_input, std::nullopt);
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 4u)
        << "each other gate is its own entry";
}

// The memo of what each script record declares keeps up to 1024 records and starts over when
// one more comes, so that edited scripts do not pile up; the records it let go are freed.
TEST(ScriptAggregateCells, TheDeclarationMemoStartsOverOnlyPastItsLimit) {
    CacheRig rig;
    // A lap without samples yet: each lookup reads its script's declaration and queues nothing.
    const auto ask = [&](std::shared_ptr<const ts::ScriptedAggregation> script) {
        (void)rig.ask(rig.lookup(std::move(script), nullptr), rig.first);
    };
    // A weak pointer, so that watching the record does not keep it alive.
    std::weak_ptr<const ts::ScriptedAggregation> first;
    {
        auto script = sum_script(0);
        first = script;
        // Moved in, so no owner is left in the test and only the memo can keep the record.
        ask(std::move(script));
    }
    // With script 0 this fills the memo to 1 + 1023 = 1024 records, exactly its limit. Script 1024
    // is record 1025 and makes it start over, which frees script 0.
    constexpr int most_memoized = 1023;
    for (int i = 1; i <= most_memoized; ++i)
        ask(sum_script(i));
    rig.test.run_until_parked();
    EXPECT_FALSE(first.expired()) << "a memo of 1023 records still takes one more";
    ask(sum_script(most_memoized + 1));
    rig.test.run_until_parked();
    EXPECT_TRUE(first.expired()) << "a memo of 1024 records starts over";
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), 0u);
}

// A worker thread that answers every evaluation with 1 and keeps the keys it is told to forget.
struct ForgetfulWorker {
    // Written by the worker thread and read by the test, so every access takes the lock. It is
    // held by shared_ptr because the detached thread can outlive the ForgetfulWorker.
    struct Seen {
        std::mutex lock;
        std::vector<ScriptAggregateKey> forgotten;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    AggregationWorker start() {
        auto [sender, receiver] = BoundedChannel<AggregationWorkerMessage>::make(8);
        std::thread([receiver = std::move(receiver), seen = seen]() mutable {
            while (auto message = receiver.receive()) {
                // The forgotten keys are stored before the reply is sent, so once a result has
                // reached the cache, the keys that came with its message can be read.
                std::lock_guard held(seen->lock);
                seen->forgotten.insert(seen->forgotten.end(), message->forget.begin(),
                                       message->forget.end());
                std::vector<AggregationResult> results;
                // Key and snapshot are passed back unchanged to say which request, and which state
                // of the data, the value answers.
                for (const AggregationRequest& request : message->evaluate)
                    results.push_back({.key = request.key,
                                       .snapshot = request.snapshot,
                                       .outcome = AggregateValue{std::pair{1.0, 0.0}}});
                // A message may carry no reply channel, in which case its results are dropped.
                if (message->reply)
                    (void)message->reply->send(std::move(results));
            }
        }).detach();  // ends when the cache's sender goes with the app
        return {.messages = std::move(sender), .index = 0};
    }
    // Returns a copy made under the lock, so the test can examine it while the thread runs on.
    std::vector<ScriptAggregateKey> forgotten() {
        std::lock_guard held(seen->lock);
        return seen->forgotten;
    }
};

TEST(ScriptAggregateCells, AnIdleEntryGivesItsWorkerStateBackAtTheNextDispatch) {
    CacheRig rig;
    ForgetfulWorker worker;
    std::vector<AggregationWorker> workers;
    workers.push_back(worker.start());
    testing::install_script_aggregate_workers(std::move(workers), rig.app);
    auto live = rig.lookup(sum_script(1), samples({1, 2}));
    live.series.growing = true;  // its worker keeps the state to continue from
    (void)rig.ask(live, rig.first);
    rig.test.run_until_parked();
    // The samples add up to 3, so a value of 1 shows that the installed worker gave the answer.
    EXPECT_EQ(ready_value(rig.ask(live, rig.first)), 1.0);

    // Asked again within the idle time, it is kept.
    rig.test.advance_clock(std::chrono::seconds(20));
    (void)rig.ask(live, rig.first);
    (void)rig.ask(rig.lookup(sum_script(2), samples({3})), rig.first);
    rig.test.run_until_parked();
    // The dispatch for script 2 was a chance to forget, but the live entry had been looked up just
    // before it.
    EXPECT_TRUE(worker.forgotten().empty());

    // Thirty seconds after its last lookup, the next dispatch (for another script) forgets its
    // state.
    rig.test.advance_clock(idle_aggregate_after);
    (void)rig.ask(rig.lookup(sum_script(3), samples({4})), rig.first);
    rig.test.run_until_parked();
    const auto forgotten = worker.forgotten();
    // Script 2's entry has been idle as long, but its lap is not growing, so there is no worker
    // state to give back and only the live key is listed.
    ASSERT_EQ(forgotten.size(), 1u);
    EXPECT_EQ(forgotten[0].evaluator, live.script->fingerprint());
    // The count is taken before the lookup and must not move: forgetting drops the worker's state,
    // while the cached value still answers.
    const std::uint64_t sent = testing::script_aggregate_requests_sent(rig.app);
    EXPECT_EQ(ready_value(rig.ask(live, rig.first)), 1.0) << "the entry itself stays";
    EXPECT_EQ(testing::script_aggregate_requests_sent(rig.app), sent);
}

}  // namespace
}  // namespace kelvanor::desk
