/*
 * Drives the gate from two sides: the test app's manually advanced clock, and a separate event
 * loop in each waiter. A wait stays pending until the owner acts, then yields false if the gate
 * was activated and true if the owner was destroyed first. Both tests advance the clock after the
 * owner acts and before expecting a result.
 */
#include "kelvanor-desk/bridge/activation_gate.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// Waits on the gate from an event loop for at most `limit`; nothing when it did not open.
struct Waiting {
    asio::io_context io;
    std::optional<bool> abandoned;

    explicit Waiting(const application::ActivationWaiter& waiter) {
        // Spawning only queues the coroutine, so wait() is first entered inside run_for. The
        // coroutine writes through this, so a Waiting must stay where it was constructed.
        asio::co_spawn(
            io, [this, waiter]() -> application::Task<void> { abandoned = co_await waiter.wait(); },
            asio::detached);
    }
    std::optional<bool> run_for(std::chrono::milliseconds limit) {
        io.run_for(limit);
        return abandoned;
    }
};

TEST(ActivationGate, OpensForEveryWaiterAtTheNextTickAfterActivation) {
    kui::TestApp test_app;
    ActivationGate gate = start_activation_gate(test_app.app());
    Waiting first(gate.waiter);
    Waiting second(gate.waiter);
    EXPECT_FALSE(first.run_for(30ms).has_value());
    test_app.advance_clock(25ms);
    EXPECT_FALSE(first.run_for(30ms).has_value());  // still pending: nothing to wake for

    gate.owner.activate();
    test_app.advance_clock(25ms);
    EXPECT_EQ(first.run_for(1s), false);
    EXPECT_EQ(second.run_for(1s), false);
    Waiting late(gate.waiter);
    EXPECT_EQ(late.run_for(1s), false);  // once open, it stays open
}

TEST(ActivationGate, ADroppedOwnerAbandonsTheGate) {
    kui::TestApp test_app;
    ActivationGate gate = start_activation_gate(test_app.app());
    Waiting waiting(gate.waiter);
    { application::Activation dropped = std::move(gate.owner); }
    test_app.advance_clock(25ms);
    EXPECT_EQ(waiting.run_for(1s), true);
}

}  // namespace
}  // namespace kelvanor::desk
