#pragma once
// One live connection attempt: build a WebRTC peer, subscribe to the device's stream through
// the cloud with the peer's offer, apply the cloud's answer, open the telemetry channel the
// cloud names, hand every frame to the reception side, and keep the subscription renewed until
// the link ends; then tear the attempt down in a fixed order (stop its work, wait for the
// reception, close the peer, delete the subscription). Every call blocks its thread; waits end
// early once the attempt's token is cancelled.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-desk/live_telemetry/transport/cancellation_token.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_frame_sink.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_link_error.hpp"
#include "kelvanor-desk/live_telemetry/transport/peer_connection.hpp"

namespace kelvanor::desk {
class CloudSession;
}

namespace kelvanor::desk::live {

using application::records::cloud_catalog::LiveDevice;

inline constexpr std::uint16_t bootstrap_channel_id = 65534;
inline constexpr const char* default_stun_host = "stun.l.google.com";

// The times of a link; tests shorten them.
struct LiveLinkTimings {
    std::chrono::milliseconds gathering{10'000};
    std::chrono::milliseconds connected{20'000};
    std::chrono::milliseconds acknowledge{10'000};
    // A link with no message for longer than this ends.
    std::chrono::milliseconds silence{10'000};
    // How often the silence is looked at.
    std::chrono::milliseconds tick{1'000};
    std::chrono::milliseconds delete_limit{5'000};
    // Scales every back-off delay.
    double retry_scale = 1.0;
};

struct LivePeerSettings {
    // The public STUN server, asked on UDP port 3478; empty for none.
    std::string stun_host = default_stun_host;
    // Where candidates are gathered; empty for every interface.
    std::vector<std::string> local_addresses;
    // The WebRTC stack; the built-in one unless replaced.
    std::function<std::expected<std::shared_ptr<PeerConnection>, std::string>(
        const PeerConfiguration&)>
        make_peer = create_peer_connection;
};

// What every attempt of one attachment works with.
struct LiveAttemptContext {
    std::shared_ptr<CloudSession> session;
    LiveDevice device;
    std::shared_ptr<LiveReception> reception;
    LivePeerSettings peer;
    LiveLinkTimings timings;
};

using LiveLinkOutcome = std::expected<void, LiveLinkError>;

// One attempt, torn down however it ends. Success means the attempt was cancelled by its token
// or the link ended without error.
LiveLinkOutcome create_live_peer(const LiveAttemptContext& context, std::uint64_t attempt,
                                 const CancellationToken& token);

// The peer connection state, as the link watches it: the latest value and a version.
class PeerStateWatch {
  public:
    void set(PeerState state);
    // Ends the watch: its readers see the sender gone.
    void close();
    struct Seen {
        PeerState state = PeerState::fresh;
        std::uint64_t version = 0;
        bool closed = false;
    };
    Seen current() const;
    // Waits for a version after `version`, the watch's end, cancellation or the time.
    Seen wait_change(std::uint64_t version, const CancellationToken& token,
                     std::chrono::steady_clock::time_point deadline) const;
    // Runs `listener` after every change and at the end (on the changing thread; it must not
    // block); the returned number withdraws it.
    std::uint64_t subscribe(std::function<void()> listener);
    void unsubscribe(std::uint64_t registration);

  private:
    void notify();
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Seen seen_;
    std::uint64_t next_registration_ = 1;
    std::map<std::uint64_t, std::function<void()>> listeners_;
};

// Watches the peer's connection state. The state handler given to the peer is the watch's only
// sender: once the peer lets go of it (it closed or went away), the watch ends, so that nobody
// waits on a state that can no longer change.
std::shared_ptr<PeerStateWatch> watch_peer_state(PeerConnection& peer);

// Waits until the peer is connected: "Live telemetry connection failed" on failed or closed,
// "Live telemetry connection closed" when the watch ended; disconnected keeps waiting. Empty
// when the time passed or the token was cancelled.
std::optional<LiveLinkOutcome> wait_live_connected(const PeerStateWatch& watch,
                                                   const CancellationToken& token,
                                                   std::chrono::milliseconds limit);

// When the subscription should next be renewed: 10 s before `expires_at`, at once when less
// than 10 whole seconds are left or the time is unreadable, and never more than 30 s away.
std::chrono::duration<double> live_renewal_wait(const std::string& expires_at,
                                                std::chrono::system_clock::time_point now);

}  // namespace kelvanor::desk::live
