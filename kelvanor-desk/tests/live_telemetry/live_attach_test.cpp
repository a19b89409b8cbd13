#include <gtest/gtest.h>

#include <future>

#include "kelvanor-desk/live_telemetry/connect/live_attach_task.hpp"
#include "live_link_fixture.hpp"
#include "support/sign_in_fixtures.hpp"

namespace kelvanor::desk::live::testing {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::problem_reply;

// The events an attach task posted, for the test thread to wait on.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LiveAttachStatus> posted;
    int wakes = 0;

    LiveAttachOutputs outputs() {
        return {.post =
                    [this](const LiveAttachStatus& status, std::chrono::milliseconds) {
                        {
                            std::lock_guard lock(mutex);
                            posted.push_back(status);
                        }
                        changed.notify_all();
                        return true;
                    },
                .wake =
                    [this] {
                        std::lock_guard lock(mutex);
                        ++wakes;
                    }};
    }
    bool wait(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return posted.size() >= count; });
    }
    std::vector<LiveAttachStatus> all() {
        std::lock_guard lock(mutex);
        return posted;
    }
};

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
    std::future<void> start_task(const CancellationToken& token,
                                 std::function<bool(const CancellationToken&)> gate = {}) {
        LiveAttachInputs inputs{.context = context(),
                                .organization = "team-1",
                                .token = token,
                                .outputs = events.outputs(),
                                .expected_generation = session->generation(),
                                .gate = std::move(gate),
                                .account_check = 20ms};
        return std::async(std::launch::async,
                          [inputs = std::move(inputs)] { run_live_attach_task(inputs); });
    }
    Events events;
};

TEST_F(LiveAttachTest, APeerLostMidStreamIsReconnectedAndTheNewLinkDelivers) {
    const auto first = numbered_frames(40, 200);
    start_device(first, {.mode = "all", .interval_ms = 30});
    start_server({{devices_route, {json_reply(200, devices_json("session-1"))}}});
    CancellationToken token;
    auto task = start_task(token);
    ASSERT_TRUE(reception->wait_frames(5, 30s));
    // The device restarts: the old peer is gone, a new one answers the next subscription.
    kill_device();
    const auto second = numbered_frames(8, 90);
    start_device(second);
    ASSERT_TRUE(events.wait(1, 30s));
    EXPECT_EQ(events.all().front(), (LiveAttachStatus{LiveAttachStatus::Kind::retrying, "", 1}));
    ASSERT_TRUE(reception->wait_frames(reception->frames().size() + second.size(), 30s));
    const auto received = reception->frames();
    EXPECT_TRUE(std::equal(second.rbegin(), second.rend(), received.rbegin()));
    EXPECT_EQ(reception->attempts(), (std::vector<std::uint64_t>{1, 2}));
    // The second attempt first asked the cloud whether the device still publishes the session.
    EXPECT_EQ(count_of(*server, devices_route), 1u);
    token.cancel();
    ASSERT_EQ(task.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(count_of(*server, delete_route), 2u);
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
    EXPECT_TRUE(token.is_cancelled());
}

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

// A reply the cloud holds back until the test lets it go (or long after the test has ended).
struct HeldReply {
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;

    TestReply reply(TestReply then) {
        TestReply held;
        held.respond = [this, then](const orsolt::api::testing::RecordedRequest&) {
            std::unique_lock lock(mutex);
            arrived = true;
            changed.notify_all();
            changed.wait_for(lock, 60s, [&] { return released; });
            return then;
        };
        return held;
    }
    bool wait_arrived() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return arrived; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// A link stopped while its next attempt asks the cloud for the device ends at once: it waits
// neither for the listing's reply nor for a renewal of the token the listing needed.
TEST_F(LiveAttachTest, ALinkStoppedWhileItListsTheDevicesEndsAtOnce) {
    auto held = std::make_shared<HeldReply>();
    std::map<std::string, std::vector<TestReply>> routes;
    routes[devices_route] = {held->reply(json_reply(200, devices_json("session-1")))};
    start_device(numbered_frames(3, 50), {.mode = "close", .count = 3});
    start_server(std::move(routes));
    CancellationToken token;
    auto task = start_task(token);
    ASSERT_TRUE(held->wait_arrived());
    token.cancel();
    const bool ended = task.wait_for(10s) == std::future_status::ready;
    held->release();
    EXPECT_TRUE(ended) << "the task waited for the cloud after its link was stopped";
    task.wait();
    EXPECT_EQ(events.all(),
              (std::vector<LiveAttachStatus>{{LiveAttachStatus::Kind::retrying, "", 1}}));
}

TEST_F(LiveAttachTest, AnAccountChangeEndsARunningLinkWithOneEvent) {
    start_device(numbered_frames(5, 50), {.mode = "silent", .count = 5});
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

TEST_F(LiveAttachTest, AChangeBeforeTheStartOrAnAbandonedGateNeverConnects) {
    start_device(numbered_frames(3, 50));
    start_server();
    {
        CancellationToken token;
        auto task = start_task(token, [](const CancellationToken&) { return false; });
        ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
    }
    {
        LiveAttachInputs inputs{.context = context(),
                                .organization = "team-1",
                                .token = CancellationToken(),
                                .outputs = events.outputs(),
                                .expected_generation = session->generation() + 1};
        run_live_attach_task(inputs);
    }
    EXPECT_TRUE(events.all().empty());
    EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace kelvanor::desk::live::testing
