/*
 * Checks how a gate made by start_activation_gate answers the coroutines that wait on it. Each
 * test parks tasks on the UI thread, then opens or drops the handle and moves the test clock by
 * one activation_watch_period, since a watcher on the background pool carries the change to the
 * waiters. A wait yields true once the gate has opened and false once its handle is gone.
 */
#include "kelvanor-desk-model/traces/readiness_gate.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_app.hpp"

namespace kelvanor::desk::traces {
namespace {

using application::activation_watch_period;

// Spawned through a function type: a lambda of this file inside the spawned frame would give it
// internal linkage in the unity build.
kui::Task<void> spawn_on(kui::App& app, std::function<kui::Task<void>()> make) {
    return app.foreground().spawn(std::move(make));
}

// A task on the UI thread waiting on the gate; nothing while it still waits.
struct Waiting {
    // Empty while the wait is pending, true after an opening, false after the gate was abandoned.
    std::optional<bool> opened;
    kui::Task<void> task;

    // The coroutine writes through this, so a Waiting must stay at its address while the task
    // runs; the gate itself is captured by copy.
    Waiting(kui::App& app, const ReadinessGate& gate) {
        task = spawn_on(app, [this, gate]() -> kui::Task<void> { opened = co_await gate.wait(); });
    }
};

TEST(ReadinessGate, OpensForEveryWaiterAtTheWatchersNextLookAfterOpening) {
    kui::TestApp test_app;
    ReadinessHandle handle = start_activation_gate(test_app.app());
    // Copied before the opening, because the handle gives out no gate afterwards and the late
    // waiter still needs one.
    const ReadinessGate gate = *handle.gate();
    Waiting first(test_app.app(), gate);
    Waiting second(test_app.app(), gate);
    test_app.advance_clock(activation_watch_period);
    EXPECT_FALSE(first.opened.has_value()) << "still pending: nothing to wake for";
    EXPECT_FALSE(test_app.app().foreground().next_deadline()) << "the UI thread is never woken";
    EXPECT_TRUE(test_app.app().background().next_deadline()) << "the pool looks again";

    handle.open();
    EXPECT_FALSE(handle.gate().has_value());
    // Runs all ready work without moving the clock, which shows that open() by itself resumes
    // nobody.
    test_app.run_until_parked();
    EXPECT_FALSE(first.opened.has_value()) << "the watcher alone opens the gate";
    test_app.advance_clock(activation_watch_period);
    EXPECT_EQ(first.opened, true);
    EXPECT_EQ(second.opened, true);
    Waiting late(test_app.app(), gate);
    test_app.run_until_parked();
    EXPECT_EQ(late.opened, true) << "once open, it stays open";
    EXPECT_FALSE(test_app.app().background().next_deadline()) << "the watcher has ended";
}

TEST(ReadinessGate, ADroppedOrReplacedHandleAbandonsItsGate) {
    kui::TestApp test_app;
    std::optional<ReadinessHandle> dropped = start_activation_gate(test_app.app());
    ReadinessHandle replaced = start_activation_gate(test_app.app());
    Waiting on_dropped(test_app.app(), *dropped->gate());
    Waiting on_replaced(test_app.app(), *replaced.gate());
    dropped.reset();
    // Assigning an empty handle lets go of the old one, which must count the same as destroying
    // it.
    replaced = ReadinessHandle();
    test_app.advance_clock(activation_watch_period);
    EXPECT_EQ(on_dropped.opened, false);
    EXPECT_EQ(on_replaced.opened, false);
}

TEST(ReadinessGate, AWaitDroppedBeforeTheGateMovesIsNeverResumed) {
    kui::TestApp test_app;
    ReadinessHandle handle = start_activation_gate(test_app.app());
    bool resumed = false;
    kui::Task<void> watch = spawn_on(test_app.app(), [&]() -> kui::Task<void> {
        co_await handle.gate()->wait();
        resumed = true;
    });
    test_app.run_until_parked();  // the task now waits on the gate
    // Drops the suspended task before the gate opens; the later clock step would otherwise set
    // resumed.
    watch = kui::Task<void>();
    handle.open();
    test_app.advance_clock(activation_watch_period);
    EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace kelvanor::desk::traces
