// The controller's events and links: which attempt's word counts, reconnections that keep the
// outing, and the coordinator's wake-up 16 ms after the first frame.
#include <gtest/gtest.h>

#include "live_telemetry/live_road_fixture.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using Kind = LiveConnectionState::Kind;
using test::amg_stream;
using test::LiveRoad;

// Queues a status word under the given attempt for the newest attach task. Nothing changes until
// the caller runs process_live_turn. A failed assertion here leaves only this helper, so the
// calling test would go on.
void post_status(LiveRoad& road, std::uint64_t attempt, LiveConnectionState state) {
    ASSERT_FALSE(road.tasks.back()->events->try_push(LiveEvent{.attempt = attempt, .body = state}));
}

TEST(LiveController, StaleWordsAreDroppedAndAReconnectionKeepsTheOuting) {
    LiveRoad road;
    road.attach();
    const auto& frames = amg_stream().frames;
    ASSERT_TRUE(road.stream({frames[0], frames[1], frames[2]}));
    // Taken before the link drops, as the mark for two later checks: the count must equal it while
    // the new link lacks a checkpoint, and exceed it afterwards.
    const std::uint64_t received = road.samples();
    // The link drops; the attach task retries with attempt 2.
    post_status(road, 1, LiveConnectionState::of(Kind::reconnecting));
    process_live_turn(road.app);
    EXPECT_EQ(road.controller().state().kind, Kind::reconnecting);
    EXPECT_FALSE(road.outing->read(road.app).telemetry->try_is_complete())
        << "a reconnecting outing is still received";
    // Keeps a handle on the first attempt's link, so that its cancellation can still be checked
    // after attempt 2 is announced.
    auto old_link = road.link;
    road.announce(2);
    process_live_turn(road.app);
    EXPECT_EQ(road.controller().state().kind, Kind::waiting_for_checkpoint);
    EXPECT_EQ(road.controller().generation(), 2u);
    EXPECT_TRUE(old_link->token().is_cancelled());
    // A finished word of the first attempt, and an announcement of it, count no more.
    post_status(road, 1, LiveConnectionState::of(Kind::finished));
    process_live_turn(road.app);
    EXPECT_EQ(road.controller().state().kind, Kind::waiting_for_checkpoint);
    // Samples wait for the new link's checkpoint; the outing keeps what it had.
    ASSERT_TRUE(road.stream({frames[3]}));
    EXPECT_EQ(road.samples(), received);
    EXPECT_EQ(road.controller().state().kind, Kind::waiting_for_checkpoint);
    // The publisher goes on after a checkpoint, where the outing's samples end.
    const auto& channels = amg_stream().header.channels;
    auto checkpoint = *telemetry::encode_frame(telemetry::AklnStateSnapshot{}, 4);
    // The message of frames[3] is encoded again under number 5, so that it follows the
    // checkpoint's 4. The channels of the stream's header are needed both to decode and to encode
    // it.
    auto resent = *telemetry::encode_frame(telemetry::decode_frame(frames[3], &channels)->message,
                                           5, &channels);
    ASSERT_TRUE(road.stream({checkpoint, resent}));
    EXPECT_EQ(road.controller().state().kind, Kind::receiving);
    EXPECT_GT(road.samples(), received);
    EXPECT_EQ(road.outing->read(road.app).laps.size(), 1u) << "the same outing grew";
}

TEST(LiveController, TheEndOfAnEpochReconnectsTheEndOfTheSessionFinishes) {
    // Scope 0 ends the epoch and scope 1 the session. Each gets a fresh road, because either end
    // changes the connection's state for good or until another attempt.
    for (const std::uint32_t scope : {0u, 1u}) {
        LiveRoad road;
        road.attach();
        ASSERT_TRUE(road.stream({amg_stream().frames[0], amg_stream().frames[1]}));
        const auto end = *telemetry::encode_frame(
            telemetry::AklnEnd{.through = 63, .scope = scope, .reason = 0}, 3);
        ASSERT_TRUE(road.stream({end}));
        if (scope == 0) {
            EXPECT_EQ(road.controller().state().kind, Kind::reconnecting);
            EXPECT_TRUE(road.link->token().is_cancelled());
            // The epoch's link is cancelled, yet reception counts as running, since a further
            // attempt may continue the outing.
            EXPECT_FALSE(road.controller().reception_stopped());
        } else {
            EXPECT_EQ(road.controller().state().kind, Kind::finished);
            EXPECT_TRUE(road.controller().reception_stopped());
        }
        // Neither kind of end adds or discards samples: the 64 from the two frames stay.
        EXPECT_EQ(road.samples(), 64u);
    }
}

TEST(LiveController, AnAttachTaskThatEndsSilentlyLeavesAnErrorButNotAfterTheEnd) {
    {
        LiveRoad road;
        road.attach();
        ASSERT_TRUE(road.stream({amg_stream().frames[0], amg_stream().frames[1]}));
        // No status is posted before the cancellation, so the turn has only the task's token to
        // tell it that the connection is gone.
        road.tasks.back()->token.cancel();
        process_live_turn(road.app);
        EXPECT_EQ(road.controller().state(), LiveConnectionState::error(connection_closed_message));
        EXPECT_EQ(road.samples(), 64u);
    }
    {
        LiveRoad road;
        road.attach();
        ASSERT_TRUE(road.stream({amg_stream().frames[0], amg_stream().frames[1]}));
        post_status(road, 1, LiveConnectionState::of(Kind::finished));
        process_live_turn(road.app);
        // The finished word had a turn of its own first. This second turn therefore meets a
        // cancelled token in a finished state, and must not replace that state with the
        // closed-connection error.
        road.tasks.back()->token.cancel();
        process_live_turn(road.app);
        EXPECT_EQ(road.controller().state().kind, Kind::finished);
        EXPECT_TRUE(road.controller().reception_stopped());
    }
}

// The attach task's failure is the connection's error, and an error always says something.
TEST(LiveController, AFailureOfTheAttachTaskIsShownWithItsTextOrAsAClosedConnection) {
    const struct {
        const char* posted;
        const char* shown;
    } cases[] = {
        {"refused with 409", "refused with 409"},
        {"", connection_closed_message},
    };
    for (const auto& c : cases) {
        LiveRoad road;
        road.attach();
        ASSERT_TRUE(road.stream({amg_stream().frames[0], amg_stream().frames[1]}));
        post_status(road, 1, LiveConnectionState::error(c.posted));
        process_live_turn(road.app);
        // Compares whole states, so the text counts as well as the kind: an empty posted text must
        // come out as connection_closed_message.
        EXPECT_EQ(road.controller().state(), LiveConnectionState::error(c.shown)) << c.posted;
        EXPECT_TRUE(road.controller().reception_stopped()) << c.posted;
        EXPECT_EQ(road.samples(), 64u) << c.posted;
        // The opposite of a reconnecting outing, whose telemetry stays incomplete: after an error
        // the telemetry is closed as complete.
        EXPECT_TRUE(road.outing->read(road.app).telemetry->try_is_complete())
            << "nothing more arrives: the samples held are final";
    }
}

TEST(LiveController, AFrameWakesOneTurnSixteenMillisecondsLater) {
    LiveRoad road;
    road.attach();
    process_live_turn(road.app);  // the announcement
    // The frames go straight to the link instead of through road.stream, which would also have
    // them committed and hide when the wake-up comes.
    ASSERT_TRUE(road.link->admit(amg_stream().frames[0], std::chrono::steady_clock::now()));
    ASSERT_TRUE(road.link->admit(amg_stream().frames[1], std::chrono::steady_clock::now()));
    // Waits in real time, at least 20000 times 50 microseconds or one second at most tries, until
    // the link has published both frames. The test clock stands still meanwhile.
    for (int i = 0; i < 20000 && road.link->publication().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    // Runs the work that is ready without moving the test clock, so the frames' arrival alone must
    // commit nothing.
    road.test_app.run_until_parked();
    EXPECT_EQ(road.controller().committed_frames(), 0u);
    // Brackets the delay from both sides: at 15 ms still nothing is committed, and one more
    // millisecond makes 16 and brings the turn.
    road.test_app.advance_clock(std::chrono::milliseconds(15));
    EXPECT_EQ(road.controller().committed_frames(), 0u);
    road.test_app.advance_clock(std::chrono::milliseconds(1));
    EXPECT_EQ(road.controller().committed_frames(), 2u) << "both frames in one turn";
    EXPECT_EQ(road.samples(), 64u);
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
