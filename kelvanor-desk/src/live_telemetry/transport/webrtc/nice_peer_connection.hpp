#pragma once
// The built-in WebRTC stack: ICE through libnice on a GLib main loop of its own thread, DTLS
// through OpenSSL (records written straight to the ICE stream, one datagram per write), and
// SCTP through usrsctp on top of the DTLS records. Only data channels are carried.
//
// Locks: `mutex_` guards the connection's state and channels; `dtls_mutex_` guards the DTLS
// session. usrsctp calls back into this object from its own threads while holding its locks,
// so no lock of this object is ever held while calling into usrsctp.

#include <glib.h>
#include <nice/agent.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-desk/live_telemetry/transport/peer_connection.hpp"
#include "live_telemetry/transport/webrtc/dtls_identity.hpp"
#include "live_telemetry/transport/webrtc/session_description.hpp"

struct socket;

namespace kelvanor::desk::live::webrtc {

class NicePeerConnection;

class SctpDataChannel final : public DataChannel {
  public:
    SctpDataChannel(std::weak_ptr<NicePeerConnection> connection, DataChannelOptions options,
                    ChannelState state);
    const std::string& label() const override { return options_.label; }
    std::uint16_t id() const override { return options_.id; }
    ChannelState state() const override;
    void on_message(MessageHandler handler) override;
    void on_close(CloseHandler handler) override;
    void on_error(ErrorHandler handler) override;
    std::expected<void, std::string> send_text(std::string_view text) override;
    void close() override;

    // Called by the connection.
    void opened();
    void deliver(std::span<const std::byte> payload, bool text);
    void ended(bool tell);
    void failed(const std::string& error);
    const DataChannelOptions& options() const { return options_; }

  private:
    std::weak_ptr<NicePeerConnection> connection_;
    DataChannelOptions options_;
    mutable std::mutex mutex_;
    ChannelState state_;
    MessageHandler message_handler_;
    CloseHandler close_handler_;
    ErrorHandler error_handler_;
};

class NicePeerConnection final : public PeerConnection,
                                 public std::enable_shared_from_this<NicePeerConnection> {
  public:
    static std::expected<std::shared_ptr<NicePeerConnection>, std::string> create(
        const PeerConfiguration& configuration);
    ~NicePeerConnection() override;

    void on_state_change(StateHandler handler) override;
    std::expected<std::shared_ptr<DataChannel>, std::string> create_data_channel(
        const DataChannelOptions& options) override;
    std::expected<std::string, std::string> create_offer() override;
    std::expected<void, std::string> set_local_description(const std::string& offer) override;
    bool wait_gathering_complete(std::chrono::milliseconds limit,
                                 const CancellationToken& stop) override;
    std::optional<std::string> local_description() const override;
    std::expected<void, std::string> check_answer(const std::string& sdp) const override;
    std::expected<void, std::string> set_remote_description(const std::string& answer) override;
    std::expected<void, std::string> close() override;

    // Called by the channels.
    std::expected<void, std::string> send_message(const DataChannelOptions& channel,
                                                  std::string_view payload, std::uint32_t ppid);
    void reset_stream(std::uint16_t id);

    // Called by usrsctp's callbacks (through the address registry).
    void write_sctp_packet(const void* packet, std::size_t length);
    void sctp_received(void* data, std::size_t length, std::uint16_t stream, std::uint32_t ppid,
                       int flags);

    // Called by libnice's callbacks on the loop thread.
    void gathering_done();
    void ice_state_changed(guint state);
    void ice_received(const char* data, std::size_t length);
    // Called by the DTLS write side.
    void send_datagram(const char* data, std::size_t length);
    gboolean dtls_timer();

  private:
    NicePeerConnection() = default;
    std::expected<void, std::string> start(const PeerConfiguration& configuration);
    void start_dtls();
    void dtls_failed();
    void start_sctp();
    void sctp_event_received(const void* data, std::size_t length);
    void association_up();
    void association_ended(PeerState state);
    void set_state(PeerState state);
    std::vector<IceCandidateLine> gathered_candidates() const;
    void stop_loop();

    // GLib and ICE.
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread loop_thread_;
    NiceAgent* agent_ = nullptr;
    guint stream_id_ = 0;
    std::string ice_ufrag_;
    std::string ice_pwd_;

    DtlsIdentity identity_;
    std::uint64_t session_id_ = 0;
    std::uintptr_t sctp_address_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    PeerState state_ = PeerState::fresh;
    StateHandler state_handler_;
    bool closed_ = false;
    bool local_set_ = false;
    bool gathering_done_ = false;
    std::optional<RemoteAnswer> answer_;
    bool dtls_started_ = false;
    bool association_up_ = false;
    std::map<std::uint16_t, std::shared_ptr<SctpDataChannel>> channels_;
    std::map<std::uint16_t, std::string> partial_messages_;

    // DTLS.
    std::mutex dtls_mutex_;
    SSL_CTX* ssl_context_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* incoming_ = nullptr;
    bool handshake_done_ = false;
    bool dtls_closed_ = false;

    // SCTP.
    struct socket* sctp_ = nullptr;
    std::atomic<bool> sctp_registered_{false};
};

}  // namespace kelvanor::desk::live::webrtc
