/*
 * Checks a bounded queue between threads: a full channel holds its sender back, values arrive in
 * the order sent, and each end learns that the other has gone.
 */
#include "kelvanor-desk-model/util/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelvanor::desk {
namespace {

using Channel = BoundedChannel<int>;

TEST(BoundedChannel, ASenderWaitsForRoomAndValuesArriveInOrder) {
    auto [sender, receiver] = Channel::make(2);
    std::atomic<int> sent = 0;
    // The thread owns the only sender, which goes away with it. A sender left in the test would
    // keep the channel open, and the last receive would wait forever.
    std::thread producer([&, s = std::move(sender)]() mutable {
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(s.send(i));
            ++sent;
        }
    });
    while (sent < 2)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent, 2) << "the third value waits for room";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(receiver.receive(), i);
    producer.join();
    EXPECT_EQ(receiver.receive(), std::nullopt) << "every sender has gone and nothing is left";
}

TEST(BoundedChannel, ClosesForTheReceiverWithTheLastSenderAndForSendersWithTheReceiver) {
    auto [sender, receiver] = Channel::make(4);
    Channel::Sender copy = sender;
    EXPECT_TRUE(sender.send(1));
    sender.close();
    EXPECT_FALSE(copy.receiver_gone());
    EXPECT_EQ(receiver.try_receive(), 1);
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
    EXPECT_TRUE(copy.send(2)) << "one sender is left";
    // Replacing the copy drops the last live sender. The queued 2 is still delivered before the
    // end is reported.
    copy = Channel::Sender{};
    EXPECT_EQ(receiver.receive(), 2);
    EXPECT_EQ(receiver.receive(), std::nullopt);

    auto [waiting, listener] = Channel::make(1);
    EXPECT_TRUE(waiting.send(1));
    std::thread blocked([&] { EXPECT_FALSE(waiting.send(2)) << "woken by the receiver leaving"; });
    // Gives the thread time to block on the full channel; if close came first, the wake-up would
    // go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listener.close();
    blocked.join();
    EXPECT_TRUE(waiting.receiver_gone());
}

}  // namespace
}  // namespace kelvanor::desk
