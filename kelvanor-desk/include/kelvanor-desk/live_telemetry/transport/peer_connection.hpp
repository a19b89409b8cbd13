#pragma once
// What the live link asks of a WebRTC stack: one peer connection whose only payload is SCTP
// data channels, negotiated with a complete SDP offer (every candidate gathered first) and the
// remote side's answer. The link depends on these operations and no others, so another stack
// can take the place of the one built in. Handlers run on the stack's own threads and must
// only do short work (stamp a time, push a frame, store a state).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk/live_telemetry/transport/cancellation_token.hpp"

namespace kelvanor::desk::live {

enum class PeerState { fresh, connecting, connected, disconnected, failed, closed };
enum class ChannelState { connecting, open, closing, closed };

// Both channels of a link are pre-negotiated: each side opens the SCTP stream with the agreed
// id, and no in-band open message is exchanged.
struct DataChannelOptions {
    std::string label;
    std::uint16_t id = 0;
    bool ordered = true;
    std::optional<std::uint16_t> max_retransmits{};
    std::optional<std::uint16_t> max_packet_lifetime_ms{};
    std::string protocol{};
};

class DataChannel {
  public:
    using MessageHandler = std::function<void(std::span<const std::byte> payload, bool text)>;
    using CloseHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const std::string& error)>;

    virtual ~DataChannel() = default;
    virtual const std::string& label() const = 0;
    virtual std::uint16_t id() const = 0;
    virtual ChannelState state() const = 0;
    virtual void on_message(MessageHandler handler) = 0;
    virtual void on_close(CloseHandler handler) = 0;
    virtual void on_error(ErrorHandler handler) = 0;
    // Fails once the channel or its transport has gone.
    virtual std::expected<void, std::string> send_text(std::string_view text) = 0;
    virtual void close() = 0;
};

struct PeerConfiguration {
    // "stun:host:port" addresses; the built-in stack uses the first one.
    std::vector<std::string> ice_server_urls;
    // The local addresses to gather candidates on; empty means every interface.
    std::vector<std::string> local_addresses;
};

class PeerConnection {
  public:
    using StateHandler = std::function<void(PeerState)>;

    virtual ~PeerConnection() = default;
    virtual void on_state_change(StateHandler handler) = 0;
    virtual std::expected<std::shared_ptr<DataChannel>, std::string> create_data_channel(
        const DataChannelOptions& options) = 0;
    // The offer without candidates.
    virtual std::expected<std::string, std::string> create_offer() = 0;
    // Starts gathering the candidates of the offer.
    virtual std::expected<void, std::string> set_local_description(const std::string& offer) = 0;
    // Blocks until every candidate is gathered, the time is up or `stop` is cancelled; true once
    // gathered or stopped (a stopped attempt is torn down, not timed out).
    virtual bool wait_gathering_complete(std::chrono::milliseconds limit,
                                         const CancellationToken& stop) = 0;
    // The offer with its gathered candidates, once a local description was set.
    virtual std::optional<std::string> local_description() const = 0;
    // Checks that the text is an answer this stack can apply.
    virtual std::expected<void, std::string> check_answer(const std::string& sdp) const = 0;
    virtual std::expected<void, std::string> set_remote_description(const std::string& answer) = 0;
    // Ends every channel and the connection; waits until the stack has let go of it.
    virtual std::expected<void, std::string> close() = 0;
};

// The built-in stack: ICE through libnice, DTLS through OpenSSL, SCTP through usrsctp.
std::expected<std::shared_ptr<PeerConnection>, std::string> create_peer_connection(
    const PeerConfiguration& configuration);

}  // namespace kelvanor::desk::live
