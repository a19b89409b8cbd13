/*
 * Checks what happens when the owner of a connection attempt is dropped: it marks an active
 * attempt abandoned and cancels its token, and the connection is then released on the background
 * executor, or on the dropping thread when there is none. A probe standing in for the connection
 * records from its destructor which thread it ran on and what the flags were by then. The last
 * test drops a runner through the same owner type and hands it a task afterwards.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kelvanor-desk/live_telemetry/connect/live_connect_attempt.hpp"
#include "kelvanor-desk/live_telemetry/live_attach_runner.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::live {
namespace {

using namespace std::chrono_literals;

// What an attempt's teardown saw: where it ran, and the flags its owner's drop had set by then.
struct Teardown {
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    std::thread::id thread{};
    bool cancelled = false;
    std::uint8_t status = 255;

    // Without a background executor the probe has already run when this is called, and its
    // notification is gone; the `ran` flag lets the wait return at once.
    bool wait() {
        std::unique_lock lock(mutex);
        return done.wait_for(lock, 10s, [&] { return ran; });
    }
};

// A connection whose release records what it saw.
struct Probe {
    // A reference, so the Teardown must outlive the probe. The test ensures this by waiting for
    // `ran` before the loop pass ends.
    Teardown& seen;
    CancellationToken cancel;
    std::shared_ptr<LiveAttemptStatus> status;
    ~Probe() {
        // Held until after notify_all: the waiter cannot return and destroy the Teardown while
        // this destructor still uses its condition variable.
        std::lock_guard lock(seen.mutex);
        seen.ran = true;
        seen.thread = std::this_thread::get_id();
        seen.cancelled = cancel.is_cancelled();
        seen.status = status->load();
        seen.done.notify_all();
    }
};

TEST(LiveConnectAttempt, ADroppedOwnerStopsTheAttemptThenReleasesItOnTheBackgroundExecutor) {
    kui::TestApp test_app;
    for (const bool with_background : {true, false}) {
        Teardown seen;
        CancellationToken cancel;
        auto status = std::make_shared<LiveAttemptStatus>(live_attempt_active);
        {
            // The probe is passed as a temporary, so no other reference in the test keeps it alive
            // once the owner lets go.
            LiveConnectAttempt owner(std::make_shared<Probe>(seen, cancel, status), status, cancel,
                                     with_background ? &test_app.app().background() : nullptr);
        }
        ASSERT_TRUE(seen.wait()) << with_background;
        EXPECT_TRUE(seen.cancelled);
        EXPECT_EQ(seen.status, live_attempt_abandoned);
        // With the executor the threads must differ, without it they must be the same, so the
        // comparison equals with_background in both passes.
        EXPECT_EQ(seen.thread != std::this_thread::get_id(), with_background);
    }
}

TEST(LiveConnectAttempt, TheStatusChangesOnlyForAnActiveAttemptThatIsStillHeld) {
    struct Case {
        bool connection;
        std::uint8_t before;
        std::uint8_t after;
    };
    // An active attempt with a connection becomes abandoned, a status of 1 stays 1, and an attempt
    // without a connection stays active. The token is cancelled in all three cases.
    for (const Case c : {Case{true, live_attempt_active, live_attempt_abandoned}, Case{true, 1, 1},
                         Case{false, live_attempt_active, live_attempt_active}}) {
        kui::TestApp test_app;
        CancellationToken cancel;
        auto status = std::make_shared<LiveAttemptStatus>(c.before);
        {
            LiveConnectAttempt owner(c.connection ? std::make_shared<int>(1) : nullptr, status,
                                     cancel, &test_app.app().background());
        }
        EXPECT_EQ(status->load(), c.after) << c.connection << int(c.before);
        EXPECT_TRUE(cancel.is_cancelled());
    }
}

TEST(LiveConnectAttempt, AnOwnerWithoutFlagsOrConnectionDropsQuietly) {
    kui::TestApp test_app;
    LiveConnectAttempt owner({}, nullptr, std::nullopt, &test_app.app().background());
    // Both objects are destroyed at the end of the test, so the moved-from owner must drop as
    // quietly as the one that took over.
    LiveConnectAttempt moved(std::move(owner));
    EXPECT_EQ(moved.connection, nullptr);
}

// A runner its owner has let go of starts nothing more: a task handed to it meanwhile (through
// a handle taken before the drop) only has its token cancelled.
TEST(LiveConnectAttempt, ARetiredRunnerCancelsTheTasksItIsStillHandedInsteadOfStartingThem) {
    kui::TestApp test_app;
    auto runner =
        std::make_shared<live_telemetry::LiveAttachRunner>(live_telemetry::LiveLinkSettings{});
    std::shared_ptr<live_telemetry::LiveAttachRunner> late_handle = runner;
    // Status and stop token are fetched while `runner` still points to something; it is moved into
    // the retiring owner below.
    auto status = runner->status();
    const CancellationToken stop = runner->stop();
    {
        LiveConnectAttempt retired =
            live_telemetry::retiring_live_attach(std::move(runner), &test_app.app().background());
    }
    EXPECT_TRUE(stop.is_cancelled());
    EXPECT_EQ(status->load(), live_attempt_abandoned);
    live_telemetry::LiveAttachTask task;
    // Copied before the task is moved away; the copy shows the cancel made inside the runner.
    CancellationToken token = task.token;
    late_handle->spawn(std::move(task));
    EXPECT_TRUE(token.is_cancelled());
}

}  // namespace
}  // namespace kelvanor::desk::live
