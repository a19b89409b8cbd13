/*
 * Checks how a live link admits raw frames to its reception queue and accounts for them. Each
 * admitted frame is charged an estimated cost, worked out from its length, kind and claimed rows,
 * and popping it gives that cost back. A frame that is truncated or goes over the budget is
 * refused, cancels the link's token and leaves a reason for the reconnect. Instants are passed in
 * as arguments, so ages can be tested without waiting.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/live_telemetry/reception_queue.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

// A frame of `length` bytes of the given kind; a sample frame claims `rows` rows.
std::vector<std::uint8_t> raw_frame(std::size_t length, std::uint8_t kind, std::uint16_t rows = 0) {
    // Only the bytes the queue looks at are set; the rest stays zero, as admission does not decode
    // the frame.
    std::vector<std::uint8_t> bytes(length, 0);
    if (length > 8)
        bytes[8] = kind;
    // The row count takes two bytes, low byte first, at offsets 17 and 18, so 19 bytes is the
    // shortest frame that can hold one.
    if (length > 18) {
        bytes[17] = static_cast<std::uint8_t>(rows & 0xff);
        bytes[18] = static_cast<std::uint8_t>(rows >> 8);
    }
    return bytes;
}

// The channel count matters because the cost of a sample row grows with it.
std::shared_ptr<LiveLinkControl> control(std::size_t channels = 10) {
    return LiveLinkControl::create(CancellationToken(), channels);
}

// At 19 bytes the row count can just be read and the frame is admitted, although it has no room
// for the row it claims. One byte less and the count is incomplete, which ends the link.
TEST(LiveReceptionQueue, ASampleFrameTooShortForItsRowCountEndsTheLinkAsTruncated) {
    auto link = control();
    EXPECT_TRUE(link->admit(raw_frame(19, 2, 1), std::chrono::steady_clock::now()));
    EXPECT_FALSE(link->token().is_cancelled());
    EXPECT_FALSE(link->admit(raw_frame(18, 2), std::chrono::steady_clock::now()));
    EXPECT_TRUE(link->token().is_cancelled());
    EXPECT_EQ(link->take_reconnect_reason(), truncated_frame_reason);
    EXPECT_FALSE(link->admit(raw_frame(100, 1), std::chrono::steady_clock::now()))
        << "a cancelled link admits nothing";
}

TEST(LiveReceptionQueue, BudgetOverflowsAreCountedAndReconnectAtACheckpoint) {
    {
        auto link = control();
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(link->admit(raw_frame(20, 1), std::chrono::steady_clock::now()));
        // The queue already holds 256 frames that nobody has taken, so even a tiny one more is
        // refused.
        EXPECT_FALSE(link->admit(raw_frame(9, 1), std::chrono::steady_clock::now()));
        EXPECT_EQ(link->queue_snapshot(std::chrono::steady_clock::now()).overflows, 1u);
        EXPECT_EQ(link->take_reconnect_reason(), reception_overflow_reason);
    }
    {
        // 65535 rows of 10 channels cost about 20 MiB: refused into an empty queue.
        auto link = control();
        // The cost is charged on the claimed rows, not the 30 bytes received: 65535 * (10 * 24 +
        // 64) is 19,922,640.
        EXPECT_FALSE(link->admit(raw_frame(30, 2, 65535), std::chrono::steady_clock::now()));
        const QueueSnapshot snapshot = link->queue_snapshot(std::chrono::steady_clock::now());
        EXPECT_EQ(snapshot.overflows, 1u);
        EXPECT_EQ(snapshot.frames, 0u);
        EXPECT_TRUE(link->token().is_cancelled());
    }
    {
        // A forged row count saturates instead of wrapping round to a small cost.
        auto link = control(std::numeric_limits<std::size_t>::max() / 2);
        // With a 64-bit size, (2^63 - 1) * 24 + 64 would wrap round to 40, and two rows would seem
        // to cost 80 bytes. Saturating keeps the cost huge, so the frame is refused.
        EXPECT_FALSE(link->admit(raw_frame(30, 2, 2), std::chrono::steady_clock::now()));
        EXPECT_EQ(link->queue_snapshot(std::chrono::steady_clock::now()).overflows, 1u);
    }
}

TEST(LiveReceptionQueue, ConsumingAFrameGivesItsCostBackAndKeepsThePeaks) {
    auto link = control(10);
    const auto sample = raw_frame(40, 2, 3);
    ASSERT_TRUE(link->admit(sample, std::chrono::steady_clock::now()));
    ASSERT_TRUE(link->admit(raw_frame(5, 0), std::chrono::steady_clock::now()));
    // Three rows of ten channels at 24 bytes a value and 64 a row make 912, plus the 40 bytes
    // received and the fixed cost.
    const std::uint64_t sample_cost = 3 * (10 * 24 + 64) + 40 + frame_fixed_cost;
    // A frame too short to show its kind is charged eight times its length on top of the length:
    // 40 + 5, plus the fixed cost.
    const std::uint64_t short_cost = 8 * 5 + 5 + frame_fixed_cost;
    QueueSnapshot snapshot = link->queue_snapshot(std::chrono::steady_clock::now());
    EXPECT_EQ(snapshot.bytes, sample_cost + short_cost);
    EXPECT_EQ(snapshot.frames, 2u);
    {
        // Frames leave in the order they came. The block ends the popped frame's life before the
        // next snapshot, so that snapshot shows the queue without it.
        auto taken = link->reception().try_pop();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->bytes, sample);
    }
    snapshot = link->queue_snapshot(std::chrono::steady_clock::now());
    EXPECT_EQ(snapshot.bytes, short_cost);
    EXPECT_EQ(snapshot.frames, 1u);
    // The peaks keep the highest values reached and do not fall as the queue drains.
    EXPECT_EQ(snapshot.peak_bytes, sample_cost + short_cost);
    EXPECT_EQ(snapshot.peak_frames, 2u);
    (void)link->reception().try_pop();
    snapshot = link->queue_snapshot(std::chrono::steady_clock::now());
    EXPECT_EQ(snapshot.bytes, 0u);
    // An empty queue has no oldest frame and reports an age of zero.
    EXPECT_EQ(snapshot.oldest_age_ms, 0.0);
}

TEST(LiveReceptionQueue, TheOldestAgeIsThatOfTheFirstQueuedFrame) {
    auto link = control();
    const Instant start = std::chrono::steady_clock::now();
    ASSERT_TRUE(link->admit(std::span<const std::uint8_t>(raw_frame(12, 1)), start));
    // The snapshot measures age against the instant it is given, so ten seconds pass here without
    // a sleep.
    const QueueSnapshot later = link->queue_snapshot(start + std::chrono::seconds(10));
    EXPECT_GT(later.oldest_age_ms, 9000.0);
    EXPECT_LT(later.oldest_age_ms, 11000.0);
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
