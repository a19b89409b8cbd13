/*
 * Runs the desk's peer connection against a separate device process over the loopback address. A
 * test writes the frames to a file, starts the device with it, exchanges offer and answer through
 * link, then opens the telemetry channel and sends "ack" when it wants the frames. Callbacks
 * record messages, closings and states under a mutex, and the test thread waits on condition
 * variables with a time limit, so a lost event fails the test instead of hanging it. Other tests
 * cover how a wait ends when its peer closes or goes, and which answers are refused.
 */
#include <gtest/gtest.h>

#include "device_peer.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"
#include "kelvanor-desk/live_telemetry/transport/peer_connection.hpp"
#include "support/temporary_folder.hpp"

#include <algorithm>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>

namespace kelvanor::desk::live {
namespace {

using namespace std::chrono_literals;
using testing::DevicePeer;
using testing::DevicePeerOptions;

// No ICE servers and a single local address, so the tests need neither a network nor an outside
// service.
PeerConfiguration loopback() {
    return {.ice_server_urls = {}, .local_addresses = {"127.0.0.1"}};
}

// What a channel received, for the test thread to wait on.
struct Received {
    // Guards both fields below, which callbacks write while the test thread waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    bool closed = false;

    // Returns false when the limit passes first. It waits for at least the count, so an extra
    // message does not fail here; a test that needs an exact number checks the size afterwards.
    bool wait(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return messages.size() >= count; });
    }
    bool wait_closed(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return closed; });
    }
};

// Keeps the history of states and not just the latest, so a wait succeeds even if the wanted state
// came and went before the wait began.
struct StateLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PeerState> states;
    bool wait_for(std::initializer_list<PeerState> wanted, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            return std::ranges::any_of(states, [&](PeerState state) {
                return std::ranges::find(wanted, state) != wanted.end();
            });
        });
    }
};

// Makes frames that cannot be mistaken for one another. With size 900, frame 18 is 901 bytes long
// and starts with (18 * 31) & 0xff = 46; frame 1 has the same length but starts with 31. A lost,
// swapped or cut frame therefore shows up in a comparison. The bytes include zeros, so the frames
// must be handled by length.
std::vector<std::string> numbered_frames(std::size_t count, std::size_t size) {
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < count; ++i) {
        std::string frame(size + i % 17, '\0');
        for (std::size_t j = 0; j < frame.size(); ++j) {
            frame[j] = static_cast<char>((i * 31 + j * 7) & 0xff);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Runs the offer/answer exchange with the device and waits for the connection.
struct Linked {
    std::shared_ptr<PeerConnection> peer;
    std::shared_ptr<DataChannel> bootstrap;
    StateLog states;
};

// Fills an object owned by the caller because the ASSERT macros need a function that returns void;
// a failure leaves this function and is recorded for the test.
void link(Linked& linked, DevicePeer& device) {
    auto peer = create_peer_connection(loopback());
    ASSERT_TRUE(peer.has_value()) << peer.error();
    linked.peer = *peer;
    // A channel has to exist before the offer is made, or the offer would have no data section for
    // the device to answer.
    auto bootstrap = linked.peer->create_data_channel({.label = "bootstrap", .id = 65534});
    ASSERT_TRUE(bootstrap.has_value()) << bootstrap.error();
    linked.bootstrap = *bootstrap;
    // Registered before the negotiation starts, so no state change on the way to connected is
    // missed.
    linked.peer->on_state_change([&states = linked.states](PeerState state) {
        {
            // The lock ends before the notification, so the woken thread does not run straight
            // into a held mutex.
            std::lock_guard lock(states.mutex);
            states.states.push_back(state);
        }
        states.changed.notify_all();
    });
    auto offer = linked.peer->create_offer();
    ASSERT_TRUE(offer.has_value());
    ASSERT_TRUE(linked.peer->set_local_description(*offer).has_value());
    // The device gets the description once, with no candidates sent later, so gathering must be
    // complete before the description is read.
    ASSERT_TRUE(linked.peer->wait_gathering_complete(10s, CancellationToken()));
    const auto local = linked.peer->local_description();
    ASSERT_TRUE(local.has_value());
    // Without a candidate in the text the device would have no address to reach, and the failure
    // would only appear as a timeout further on.
    EXPECT_NE(local->find("a=candidate:"), std::string::npos) << *local;
    const std::string answer = device.answer(*local);
    ASSERT_FALSE(answer.empty());
    // The answer is checked before it is applied, so an unusable one is reported as such.
    ASSERT_TRUE(linked.peer->check_answer(answer).has_value());
    ASSERT_TRUE(linked.peer->set_remote_description(answer).has_value());
    ASSERT_TRUE(linked.states.wait_for({PeerState::connected}, 20s));
}

// Opens the channel on a peer that is already connected and passes what it receives to the given
// record, which the handlers hold by reference.
std::shared_ptr<DataChannel> telemetry_channel(Linked& linked, Received& received) {
    auto channel = linked.peer->create_data_channel({.label = "telemetry", .id = 7});
    // ASSERT cannot be used in a function that returns a value, so a failure is noted here and the
    // null result stops the caller's own ASSERT.
    EXPECT_TRUE(channel.has_value());
    if (!channel) {
        return nullptr;
    }
    (*channel)->on_message([&received](std::span<const std::byte> payload, bool) {
        {
            // The payload is copied with its explicit length, so zero bytes inside a frame
            // survive.
            std::lock_guard lock(received.mutex);
            received.messages.emplace_back(reinterpret_cast<const char*>(payload.data()),
                                           payload.size());
        }
        received.changed.notify_all();
    });
    (*channel)->on_close([&received] {
        {
            std::lock_guard lock(received.mutex);
            received.closed = true;
        }
        received.changed.notify_all();
    });
    return *channel;
}

TEST(LivePeerConnection, ReceivesEveryFrameOfTheDeviceByteExact) {
    desk::testing::TemporaryFolder folder;
    // Frames past the DTLS datagram size and past one SCTP fragment arrive whole.
    auto frames = numbered_frames(300, 900);
    // One frame far larger than the others, which has to be split on the way and put together
    // again.
    frames.push_back(std::string(200'000, 'x'));
    testing::write_frames(folder.path() / "frames.bin", frames);
    DevicePeer device({.frames = folder.path() / "frames.bin"});
    Linked linked;
    link(linked, device);
    Received received;
    auto channel = telemetry_channel(linked, received);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->state(), ChannelState::open);
    // Closing the first channel must not disturb the telemetry channel, which carries everything
    // from here on.
    linked.bootstrap->close();
    ASSERT_TRUE(channel->send_text("ack").has_value());
    ASSERT_TRUE(device.wait_for("acked").has_value());
    ASSERT_TRUE(received.wait(frames.size(), 30s)) << received.messages.size();
    // The record stays locked while it is compared, as the handler could still add to it.
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.messages.size(), frames.size());
    // Comparing by position checks the order as well as the content.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(received.messages[i], frames[i]) << "frame " << i;
    }
    EXPECT_TRUE(linked.peer->close().has_value());
}

// The five frames must arrive before the closing is seen, so an orderly end by the device loses
// none of them.
TEST(LivePeerConnection, ADeviceThatClosesEndsTheChannelAndThePeer) {
    desk::testing::TemporaryFolder folder;
    testing::write_frames(folder.path() / "frames.bin", numbered_frames(5, 100));
    DevicePeer device({.frames = folder.path() / "frames.bin", .mode = "close", .count = 5});
    Linked linked;
    link(linked, device);
    Received received;
    auto channel = telemetry_channel(linked, received);
    ASSERT_TRUE(channel);
    ASSERT_TRUE(channel->send_text("ack").has_value());
    ASSERT_TRUE(received.wait(5, 20s));
    EXPECT_TRUE(received.wait_closed(20s));
    // Either final state is accepted: the test asks that the peer notices the end, not how it
    // classifies it.
    EXPECT_TRUE(linked.states.wait_for({PeerState::closed, PeerState::failed}, 20s));
    EXPECT_FALSE(channel->send_text("late").has_value());
}

// The link waits on the peer's state through the handler the peer holds: a peer that closes,
// or goes, lets go of it, and the wait ends at once instead of at its time limit.
TEST(LivePeerConnection, APeerThatClosesOrGoesEndsTheWaitOnItsState) {
    // The first round closes the peer and the second drops the last reference to it; both must end
    // the wait.
    for (const bool dropped : {false, true}) {
        auto made = create_peer_connection(loopback());
        ASSERT_TRUE(made.has_value()) << made.error();
        std::shared_ptr<PeerConnection> peer = std::move(*made);
        const auto watch = watch_peer_state(*peer);
        std::thread closer([&] {
            // Gives the test thread time to enter the wait, so that the closing interrupts a wait
            // under way.
            std::this_thread::sleep_for(20ms);
            if (dropped) {
                peer.reset();
            } else {
                EXPECT_TRUE(peer->close().has_value());
            }
        });
        const auto ended = wait_live_connected(*watch, CancellationToken(), 20s);
        // The peer belongs to the closer thread until this join; only then may the test look at it
        // again.
        closer.join();
        // There are two layers: the outer value says the wait ended before its limit, the inner
        // one whether the peer connected. Here the first must hold and the second must not.
        ASSERT_TRUE(ended.has_value()) << "the wait ran to its limit; dropped: " << dropped;
        ASSERT_FALSE(ended->has_value());
        EXPECT_EQ(ended->error(), LiveLinkError::make("Live telemetry connection closed", false));
        // A handler given to a closed peer is let go at once.
        if (!dropped) {
            EXPECT_TRUE(watch_peer_state(*peer)->current().closed);
        }
    }
}

// A test process that ends without stopping its device (a crash, an abort) leaves the device
// linked, which would keep node running and holding the test runner's output open: the device
// ends once its input closes, and no device started after it holds that input open.
TEST(LivePeerConnection, ALinkedDeviceEndsOnceItsTestHasGoneWhileALaterDeviceStillRuns) {
    desk::testing::TemporaryFolder folder;
    testing::write_frames(folder.path() / "frames.bin", numbered_frames(5, 100));
    DevicePeer device({.frames = folder.path() / "frames.bin"});
    Linked linked;
    link(linked, device);
    // Started while the first device's input is still open, since that is when a new process could
    // take a copy of it and keep it open.
    DevicePeer later({.frames = folder.path() / "frames.bin"});
    device.close_input();
    EXPECT_TRUE(device.wait_ended(20s)) << "the device still runs after its input closed";
    EXPECT_TRUE(linked.peer->close().has_value());
}

// No offer has been made, so the refusal rests on the answer's text alone. The samples run from
// empty, through text that is no description and one with audio only, to a data section that lacks
// the lines needed to connect.
TEST(LivePeerConnection, AnUnreadableAnswerIsRefusedBeforeAnythingIsSent) {
    auto peer = create_peer_connection(loopback());
    ASSERT_TRUE(peer.has_value());
    for (const char* answer : {"", "hello", "v=0\r\nm=audio 9 RTP/AVP 0\r\n",
                               "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"}) {
        EXPECT_FALSE((*peer)->check_answer(answer).has_value()) << answer;
    }
}

}  // namespace
}  // namespace kelvanor::desk::live
