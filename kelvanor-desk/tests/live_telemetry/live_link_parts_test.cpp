/*
 * Exercises the timing and signalling pieces of a live link in isolation, with no server or peer
 * connection. The retry delay and the renewal wait are checked as calculations against tables of
 * expected seconds. The connected wait blocks the test thread while a second thread feeds peer
 * states into a shared watch. The cancellation checks build a three-level chain of tokens and
 * count callbacks to see which way a cancel travels.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

namespace kelvanor::desk::live {
namespace {

using namespace std::chrono_literals;

TEST(LiveRetryDelay, DoublesUpToFifteenSecondsWithinTwentyPercent) {
    const double bases[] = {1, 2, 4, 8, 15, 15, 15};
    for (std::uint64_t attempt = 0; attempt < 7; ++attempt) {
        for (int draw = 0; draw < 50; ++draw) {
            // Drawn repeatedly because the delay may vary between calls. Attempt 4 would double to
            // 16 but is capped at 15, so it must fall from 12 up to, but not including, 18.
            const double seconds = live_retry_delay(attempt).count();
            EXPECT_GE(seconds, 0.8 * bases[attempt]) << attempt;
            EXPECT_LT(seconds, 1.2 * bases[attempt]) << attempt;
        }
    }
}

TEST(LiveRenewalWait, RenewsTenSecondsBeforeTheExpiryAndAtLeastEveryHalfMinute) {
    const auto now = std::chrono::system_clock::now();
    const auto at = [&](std::chrono::milliseconds from_now) {
        return format_rfc3339(now + from_now);
    };
    struct Case {
        std::string expires_at;
        double seconds;
    };
    // 25.5 s less the ten-second margin gives 15.5, and 9.9 s would give -0.1, which becomes 0.
    // Two hours is cut to 30. An unreadable or empty expiry gives 0, so renewal is due
    // immediately.
    const Case cases[] = {
        {at(25'500ms), 15.5}, {at(5s), 0},   {at(-3s), 0},      {at(2h), 30},
        {at(9'900ms), 0},     {at(40s), 30}, {"not a time", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(live_renewal_wait(c.expires_at, now).count(), c.seconds, 0.002) << c.expires_at;
    }
}

TEST(LiveConnectedWait, WaitsThroughDisconnectedAndEndsOnFailedClosedOrAGoneWatch) {
    struct Case {
        std::vector<PeerState> states;
        bool close_watch;
        std::optional<std::string> failure;  // nothing: connected
    };
    const Case cases[] = {
        {{PeerState::connecting, PeerState::disconnected, PeerState::connected}, false, {}},
        {{PeerState::connecting, PeerState::failed}, false, "Live telemetry connection failed"},
        {{PeerState::closed}, false, "Live telemetry connection failed"},
        {{PeerState::disconnected}, true, "Live telemetry connection closed"},
    };
    for (const Case& c : cases) {
        PeerStateWatch watch;
        std::thread writer([&] {
            for (PeerState state : c.states) {
                std::this_thread::sleep_for(5ms);
                watch.set(state);
            }
            if (c.close_watch) {
                watch.close();
            }
        });
        const auto ended = wait_live_connected(watch, CancellationToken(), 10s);
        // Joined before the assertions, since a failed ASSERT returns from the test and destroying
        // a joinable std::thread terminates the process.
        writer.join();
        // The outer optional is empty on timeout or cancellation; the inner result separates
        // connected from failed.
        ASSERT_TRUE(ended.has_value());
        if (c.failure) {
            ASSERT_FALSE(ended->has_value());
            EXPECT_EQ(ended->error(), LiveLinkError::make(*c.failure, false));
        } else {
            EXPECT_TRUE(ended->has_value());
        }
    }
    PeerStateWatch quiet;
    EXPECT_FALSE(wait_live_connected(quiet, CancellationToken(), 30ms).has_value());
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(wait_live_connected(quiet, cancelled, 10s).has_value());
}

TEST(LiveCancellationToken, AChildStopsWithItsParentAndNeverTheOtherWay) {
    CancellationToken parent;
    const CancellationToken child = parent.child();
    const CancellationToken grandchild = child.child();
    grandchild.cancel();
    EXPECT_FALSE(child.is_cancelled());
    EXPECT_FALSE(parent.is_cancelled());
    int called = 0;
    child.on_cancel([&] { ++called; });
    // Adds 100 so that a withdrawn callback that still ran would stand out in the count.
    const auto withdrawn = child.on_cancel([&] { called += 100; });
    child.forget(withdrawn);
    parent.cancel();
    EXPECT_TRUE(child.is_cancelled());
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(child.wait_for(1h));
    // Late children and late callbacks see the cancellation at once.
    EXPECT_TRUE(parent.child().is_cancelled());
    child.on_cancel([&] { ++called; });
    // Two, not three: late registration runs its own callback without repeating the first.
    EXPECT_EQ(called, 2);
}

}  // namespace
}  // namespace kelvanor::desk::live
