// Aggregates of library scripts come back to the widgets that show them: every request of a
// batch is answered, by the worker or, when it stopped, with its error.

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/script_aggregate_delivery.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// The delivery and wake-up calls are handed only the app, so the registry is installed as a global
// for them to work on.
struct AggregateFixture : ::testing::Test {
    kui::TestApp app;
    kui::Entity<ScriptAggregateRegistry> registry =
        app.app().new_entity_with(ScriptAggregateRegistry{});
    int applied = 0;
    // Declared after the app, the registry and the counter, so it is destroyed before them and its
    // callback cannot run on a counter that has gone.
    kui::Subscription watched;

    AggregateFixture() {
        app.app().set_global(ScriptAggregateRegistryEntity{.entity = registry});
        watched = app.app().observe(registry, [this](const auto&, kui::App&) { ++applied; });
    }
    void add_entry(const std::string& key, ScriptAggregateEntry entry = {}) {
        app.app().update(registry,
                         [&](ScriptAggregateRegistry& r, kui::Context<ScriptAggregateRegistry>&) {
                             r.entries[key] = entry;
                         });
    }
    const ScriptAggregateRegistry& read() { return registry.read(app.app()); }
};

TEST_F(AggregateFixture, ABatchWhoseWorkerStoppedGetsAnErrorForEveryRequestInOneUpdate) {
    // Two updates are pending on each key, but the batch asks for "a" twice and "b" once: "a" goes
    // from 2 to 0 and "b" from 2 to 1.
    for (const char* key : {"a", "b"})
        add_entry(key, {.value = std::nullopt, .pending = 2, .wake_scheduled = false});
    auto [sender, receiver] = ScriptAggregateReplies::make(1);
    auto reply = std::make_shared<ScriptAggregateReplies::Receiver>(std::move(receiver));
    deliver_script_aggregate_results({{"a", 1}, {"b", 2}, {"a", 3}}, true, reply, app).detach();
    // The test gives up its own share, so the receiver no longer lives on its account.
    reply.reset();
    // Counted after the entries were added, so that only the delivery's own update is measured.
    const int before = applied;
    sender.close();  // the worker went without answering
    app.run_until_parked();
    EXPECT_EQ(applied, before + 1) << "one update";
    for (const char* key : {"a", "b"}) {
        const ScriptAggregateEntry& got = read().entries.at(key);
        ASSERT_TRUE(got.value);
        EXPECT_EQ(got.value->error(), aggregation_worker_stopped);
    }
    EXPECT_EQ(read().entries.at("a").pending, 0u);
    EXPECT_EQ(read().entries.at("b").pending, 1u);
}

TEST_F(AggregateFixture, AnsweredBatchesLandAndUnsentOnesAreRefused) {
    add_entry("lap");
    auto [sender, receiver] = ScriptAggregateReplies::make(1);
    // The reply is already waiting when the delivery starts, so one run of the executor is enough
    // to land it.
    ASSERT_TRUE(sender.send({{.request = {"lap", 1}, .value = 42.5}}));
    deliver_script_aggregate_results(
        {{"lap", 1}}, true, std::make_shared<ScriptAggregateReplies::Receiver>(std::move(receiver)),
        app)
        .detach();
    app.run_until_parked();
    EXPECT_EQ(read().entries.at("lap").value, (std::expected<double, std::string>(42.5)));

    // A batch that never reached the worker: its reply, should one come, is discarded.
    auto [late_sender, late] = ScriptAggregateReplies::make(1);
    ASSERT_TRUE(late_sender.send({{.request = {"lap", 2}, .value = 1.0}}));
    // Only the `false` sets this call apart from the one above. A reply of 1.0 is waiting here
    // too, yet the entry ends with the error, which also takes the place of the 42.5 it held.
    deliver_script_aggregate_results(
        {{"lap", 2}}, false, std::make_shared<ScriptAggregateReplies::Receiver>(std::move(late)),
        app)
        .detach();
    app.run_until_parked();
    EXPECT_EQ(read().entries.at("lap").value->error(), aggregation_worker_stopped);
}

TEST_F(AggregateFixture, AWakeUpClearsItsMarkAndAsksTheViewToRender) {
    add_entry("lap", {.value = std::nullopt, .pending = 0, .wake_scheduled = true});
    auto view = app.app().new_entity_with(0);
    int renders = 0;
    auto seen = app.app().observe(view, [&](const auto&, kui::App&) { ++renders; });
    wake_script_aggregate_after("lap", kui::Duration::zero(), view.id(), app).detach();
    app.run_until_parked();
    EXPECT_FALSE(read().entries.at("lap").wake_scheduled) << "the next turn of the executor";
    EXPECT_EQ(renders, 1);

    // An entry dropped meanwhile stays dropped; the view still renders.
    wake_script_aggregate_after("gone", std::chrono::seconds(2), view.id(), app).detach();
    // One second of the two has passed, so the view must not have rendered again; the next advance
    // reaches exactly two.
    app.advance_clock(std::chrono::seconds(1));
    EXPECT_EQ(renders, 1) << "still waiting";
    app.advance_clock(std::chrono::seconds(1));
    app.run_until_parked();
    EXPECT_EQ(renders, 2);
    // The wake-up has to look the entry up without inserting it: `operator[]` on the map would
    // bring the dropped key back.
    EXPECT_FALSE(read().entries.contains("gone"));
}

}  // namespace
}  // namespace kelvanor::desk
