/*
 * Runs the live attach task on a thread of its own against a local test server and a test device,
 * then checks both the statuses it posted and the requests the server counted. The fixture's
 * inputs carry callbacks that append to one mutex-guarded list; the test thread waits on that list
 * or on the task's future before it compares the list as a whole. A test first sets up the server,
 * and the device if it needs one, then starts the task, and ends it by cancelling its token,
 * changing the account or letting the attempts run their course. The last test goes through the
 * runner and its gated start instead of calling the task function.
 */
#include <gtest/gtest.h>

#include <future>

#include "kelvanor-desk/live_telemetry/connect/live_attach_task.hpp"
#include "kelvanor-desk/live_telemetry/live_attach_runner.hpp"
#include "kelvanor-desk/live_telemetry/session_registry.hpp"
#include "live_link_fixture.hpp"
#include "support/sign_in_fixtures.hpp"

namespace kelvanor::desk::live::testing {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::problem_reply;

// The events an attach task posted, for the test thread to wait on.
struct Events {
    // Guards both the posted list and the wake count: the callbacks run on the task's thread while
    // the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LiveAttachStatus> posted;
    int wakes = 0;

    // Both callbacks capture this object by address, so it must outlive the task that holds them.
    // In the fixture it does: the future that std::async returned is a local of the test body, and
    // its destructor waits for the task before the fixture and its events go away.
    LiveAttachOutputs outputs() {
        return {.post =
                    [this](const LiveAttachStatus& status, std::chrono::milliseconds) {
                        {
                            std::lock_guard lock(mutex);
                            posted.push_back(status);
                        }
                        // Notifies after the inner block has released the mutex, so a woken waiter
                        // can take it at once.
                        changed.notify_all();
                        return true;
                    },
                .wake =
                    [this] {
                        std::lock_guard lock(mutex);
                        ++wakes;
                    }};
    }
    // Returns true once at least `count` events are there, and false at the time limit. The
    // predicate is checked before sleeping, so an event posted before the call is not missed.
    bool wait(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return posted.size() >= count; });
    }
    // Hands out a copy made under the lock, so a test can compare it while the task may still be
    // posting.
    std::vector<LiveAttachStatus> all() {
        std::lock_guard lock(mutex);
        return posted;
    }
};

// A listing page with a single device. Only its logical session varies: "session-1" means the
// device still publishes the linked session, "session-2" that it has moved on.
std::string devices_json(const std::string& logical_session_id) {
    return Json{{"items",
                 {{{"deviceId", "device-1"},
                   {"deviceName", "Car 7"},
                   {"telemetryStreamId", "stream-1"},
                   {"logicalSessionId", logical_session_id},
                   {"epochId", "epoch-2"},
                   {"startedAt", "2026-12-28T10:00:00Z"},
                   {"lastActivityAt", "2026-12-28T10:05:00Z"}}}}}
        .dump();
}

class LiveAttachTest : public LiveLinkTest {
  protected:
    // Starts the task with the account generation read at this moment, so a later
    // session->invalidate() counts as an account change for it. The token in the inputs is a copy
    // that shares its cancelled state with the caller's: tests stop the task through theirs, and
    // also see the task's own cancel on it.
    std::future<void> start_task(const CancellationToken& token,
                                 decltype(LiveAttachInputs::gate) gate = {}) {
        LiveAttachInputs inputs{.context = context(),
                                .organization = "team-1",
                                .token = token,
                                .outputs = events.outputs(),
                                .expected_generation = session->generation(),
                                .gate = std::move(gate),
                                .account_check = 20ms};
        // The async policy forces a real thread. A deferred task would not run until someone
        // waited for it, and wait_for would never report it ready.
        return std::async(std::launch::async,
                          [inputs = std::move(inputs)] { run_live_attach_task(inputs); });
    }
    Events events;
};

// Attempt 1 is cut off by the kill and attempt 2 reaches the restarted device, all within one task
// that goes on until the test cancels it.
TEST_F(LiveAttachTest, APeerLostMidStreamIsReconnectedAndTheNewLinkDelivers) {
    const auto first = numbered_frames(40, 200);
    start_device(first, {.mode = "all", .interval_ms = 30});
    start_server({{devices_route, {json_reply(200, devices_json("session-1"))}}});
    CancellationToken token;
    auto task = start_task(token);
    // Five of the 40 frames show that the first attempt is delivering before its peer is killed.
    ASSERT_TRUE(reception->wait_frames(5, 30s));
    // The device restarts: the old peer is gone, a new one answers the next subscription.
    kill_device();
    const auto second = numbered_frames(8, 90);
    start_device(second);
    ASSERT_TRUE(events.wait(1, 30s));
    EXPECT_EQ(events.all().front(), (LiveAttachStatus{LiveAttachStatus::Kind::retrying, "", 1}));
    // How many of the first 40 frames got through before the kill varies, so the target counts
    // from what has arrived by now: with 12 frames received it waits for 20.
    ASSERT_TRUE(reception->wait_frames(reception->frames().size() + second.size(), 30s));
    const auto received = reception->frames();
    // Compares from the back, so the last 8 frames received must be the second device's, in order,
    // whatever came before them. The wait above guarantees that there are enough elements to read.
    EXPECT_TRUE(std::equal(second.rbegin(), second.rend(), received.rbegin()));
    EXPECT_EQ(reception->attempts(), (std::vector<std::uint64_t>{1, 2}));
    // The second attempt first asked the cloud whether the device still publishes the session.
    EXPECT_EQ(count_of(*server, devices_route), 1u);
    token.cancel();
    ASSERT_EQ(task.wait_for(20s), std::future_status::ready);
    // One delete for each of the two attempts: the lost link's subscription is removed as well as
    // the cancelled one.
    EXPECT_EQ(count_of(*server, delete_route), 2u);
    // Cancelling is a quiet end: the retry of attempt 1 stays the only event.
    EXPECT_EQ(events.all().size(), 1u);
}

TEST_F(LiveAttachTest, ASessionThatEndedBeforeItWasAddedFailsOnceWithoutRetrying) {
    start_device(numbered_frames(3, 50));
    start_server({}, {problem_reply(404, R"({"type":"about:blank","title":"Not Found",)"
                                         R"("status":404,"code":"not_found","detail":"gone",)"
                                         R"("requestId":"r"})")});
    CancellationToken token;
    auto task = start_task(token);
    ASSERT_EQ(task.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(events.all(), (std::vector<LiveAttachStatus>{
                                {LiveAttachStatus::Kind::failed, session_ended_message, 1}}));
    EXPECT_EQ(count_of(*server, create_route), 1u);
    // Nothing in the test cancels this token, so the task did it as it failed. Whoever holds the
    // token can thus tell that the link is over.
    EXPECT_TRUE(token.is_cancelled());
}

// Attempt 1 connects and the device closes after 3 frames, which posts retrying with 1. Before
// attempt 2 the listing names session-2 instead of session-1, so the task ends with
// session_changed and 2, and no second subscription is created.
TEST_F(LiveAttachTest, ADeviceThatMovedToAnotherSessionEndsTheTaskAtTheNextAttempt) {
    start_device(numbered_frames(3, 50), {.mode = "close", .count = 3});
    start_server({{devices_route, {json_reply(200, devices_json("session-2"))}}});
    CancellationToken token;
    auto task = start_task(token);
    ASSERT_EQ(task.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(events.all(),
              (std::vector<LiveAttachStatus>{{LiveAttachStatus::Kind::retrying, "", 1},
                                             {LiveAttachStatus::Kind::session_changed, "", 2}}));
    EXPECT_EQ(count_of(*server, create_route), 1u);
}

// A link stopped while its next attempt asks the cloud for the device ends at once: it waits
// neither for the listing's reply nor for a renewal of the token the listing needed.
TEST_F(LiveAttachTest, ALinkStoppedWhileItListsTheDevicesEndsAtOnce) {
    const HeldReply held;
    std::map<std::string, std::vector<TestReply>> routes;
    routes[devices_route] = {held.holding(json_reply(200, devices_json("session-1")))};
    start_device(numbered_frames(3, 50), {.mode = "close", .count = 3});
    start_server(std::move(routes));
    CancellationToken token;
    auto task = start_task(token);
    // Makes sure the listing request has reached the server, so the cancel below falls into that
    // wait and not before it.
    ASSERT_TRUE(held.wait_arrived(30s));
    token.cancel();
    // Recorded before the reply is released; afterwards the task could end because of the reply,
    // and its end would prove nothing.
    const bool ended = task.wait_for(10s) == std::future_status::ready;
    // Released before the result is judged, so that a task which did wait for the reply can still
    // finish and task.wait() below returns.
    held.release();
    EXPECT_TRUE(ended) << "the task waited for the cloud after its link was stopped";
    task.wait();
    EXPECT_EQ(events.all(),
              (std::vector<LiveAttachStatus>{{LiveAttachStatus::Kind::retrying, "", 1}}));
}

TEST_F(LiveAttachTest, AnAccountChangeEndsARunningLinkWithOneEvent) {
    start_device(numbered_frames(5, 50), {.mode = "silent", .count = 5});
    // Longer than the 30 s allowed for the task to end below, so the device's silence cannot be
    // what ends it.
    timings.silence = 60s;
    start_server();
    CancellationToken token;
    auto task = start_task(token);
    ASSERT_TRUE(reception->wait_frames(5, 30s));
    session->invalidate();
    ASSERT_EQ(task.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(events.all(),
              (std::vector<LiveAttachStatus>{{LiveAttachStatus::Kind::failed,
                                              account_changed_message, account_changed_attempt}}));
    // The running attempt was torn down: its subscription is gone.
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

// Two ways to end before connecting: a gate that returns false, and an account generation that no
// longer matches. Neither posts an event or sends a request.
TEST_F(LiveAttachTest, AChangeBeforeTheStartOrAnAbandonedGateNeverConnects) {
    start_device(numbered_frames(3, 50));
    start_server();
    {
        CancellationToken token;
        auto task = start_task(
            token, [](const CancellationToken&, const std::function<bool()>&) { return false; });
        ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
    }
    {
        // Expects a generation one ahead of the session's, so the account already looks changed at
        // the start. A difference in either direction counts, not just a session that has moved
        // further.
        LiveAttachInputs inputs{.context = context(),
                                .organization = "team-1",
                                .token = CancellationToken(),
                                .outputs = events.outputs(),
                                .expected_generation = session->generation() + 1};
        // Runs on the test thread itself with a token nobody else holds, so it must return of its
        // own accord.
        run_live_attach_task(inputs);
    }
    EXPECT_TRUE(events.all().empty());
    EXPECT_TRUE(server->requests().empty());
}

// A prepared connection held at its gate ends as soon as the account is signed out, without
// waiting for its commit or withdrawal, and never connects.
TEST_F(LiveAttachTest, ASignOutEndsATaskWaitingAtItsGate) {
    start_server();
    auto runner = std::make_shared<live_telemetry::LiveAttachRunner>(
        live_telemetry::LiveLinkSettings{.session = session, .timings = timings});
    const auto connect_context = live_telemetry::live_connect_context(
        runner, std::make_shared<live_telemetry::LiveSessionRegistry>());
    const application::LiveDevice device{.device_id = "device-1",
                                         .device_name = "Car 7",
                                         .telemetry_stream_id = "stream-1",
                                         .logical_session_id = "session-1",
                                         .epoch_id = "epoch-1",
                                         .started_at = "",
                                         .last_activity_at = ""};
    auto gated = live_telemetry::begin_gated_live_attach(connect_context, device, "team-1", nullptr,
                                                         session->generation());
    ASSERT_TRUE(gated) << gated.error();
    // The wait gives false when the token is still uncancelled after 100 ms, which shows the task
    // is alive before the sign-out.
    EXPECT_FALSE(gated->handle.token.wait_for(100ms)) << "held at the gate";
    session->invalidate();
    EXPECT_TRUE(gated->handle.token.wait_for(10s)) << "the task still waits at its gate";
    EXPECT_EQ(count_of(*server, create_route), 0u);
}

}  // namespace
}  // namespace kelvanor::desk::live::testing
