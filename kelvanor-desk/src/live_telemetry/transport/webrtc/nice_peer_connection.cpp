/*
 * Runs WebRTC data channels over ICE, DTLS and SCTP for the offering side. An outgoing message
 * passes from its channel through send_message into usrsctp, comes back as packets through
 * sctp_output, is encrypted by OpenSSL and leaves through the ICE agent; incoming datagrams take
 * the reverse way. The answer must be stored before DTLS can start, and SCTP starts once the
 * handshake has shown the certificate the answer announced. mutex_ guards the connection's state
 * and dtls_mutex_ the DTLS session; handlers are copied out of the lock that guards them before
 * they are called.
 */
#include "live_telemetry/transport/webrtc/nice_peer_connection.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <nice/interfaces.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <usrsctp.h>

#include <cstring>
#include <utility>

namespace kelvanor::desk::live::webrtc {
namespace {

// Both announced in the offer and bound locally, so the two uses must agree. The remote port comes
// from the answer instead.
constexpr std::uint16_t sctp_port = 5000;
// Reaches OpenSSL in two ways, through SSL_set_mtu and through the BIO's MTU query, which should
// give the same number.
constexpr int dtls_mtu = 1200;
// The largest message put together from its parts; a larger one fails its channel.
constexpr std::size_t largest_message = 16 * 1024 * 1024;

// Payload protocol identifiers of WebRTC data channels.
constexpr std::uint32_t ppid_control = 50;
constexpr std::uint32_t ppid_string = 51;
constexpr std::uint32_t ppid_binary = 53;
// SCTP cannot carry a message of zero bytes. An empty one travels as a single filler byte under
// one of these two identifiers, and the receiver drops the byte.
constexpr std::uint32_t ppid_string_empty = 56;
constexpr std::uint32_t ppid_binary_empty = 57;

// usrsctp knows a connection only by an address number; the registry turns it back into the
// connection while it exists, so a late callback of usrsctp finds nothing instead of freed
// memory.
std::mutex registry_mutex;
std::map<std::uintptr_t, std::weak_ptr<NicePeerConnection>> registry;
// Counts up from 1 and is not reset, so a registered address is never null and a late callback for
// an old connection does not reach a newer one.
std::uintptr_t next_address = 1;

std::shared_ptr<NicePeerConnection> registered(void* address) {
    std::lock_guard lock(registry_mutex);
    const auto found = registry.find(reinterpret_cast<std::uintptr_t>(address));
    // The weak pointer is locked while the registry is held, so the caller gets either nothing or
    // a reference that keeps the connection alive for the whole callback.
    return found == registry.end() ? nullptr : found->second.lock();
}

// Called by usrsctp for each packet it wants on the wire. It reports success even when the
// connection is gone: to SCTP that looks like a packet lost on the way.
int sctp_output(void* address, void* packet, std::size_t length, std::uint8_t, std::uint8_t) {
    if (auto connection = registered(address)) {
        connection->write_sctp_packet(packet, length);
    }
    return 0;
}

int sctp_receive(struct socket*, union sctp_sockstore, void* data, std::size_t length,
                 struct sctp_rcvinfo info, int flags, void* address) {
    if (data == nullptr) {
        return 1;
    }
    if (auto connection = registered(address)) {
        connection->sctp_received(data, length, info.rcv_sid, ntohl(info.rcv_ppid), flags);
    }
    // usrsctp hands over a malloc'ed buffer, and the callback owns it, so it is freed whether or
    // not a connection was found. Data must therefore not be kept by reference past this point.
    std::free(data);
    return 1;
}

// SCTP runs only over the DTLS records (no raw sockets, no threads of usrsctp's own); one
// thread of the process drives its timers for every association.
void initialise_usrsctp() {
    static std::once_flag once;
    std::call_once(once, [] {
        usrsctp_init_nothreads(0, sctp_output, nullptr);
        usrsctp_sysctl_set_sctp_ecn_enable(0);
        std::thread([] {
            auto last = std::chrono::steady_clock::now();
            while (true) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const auto now = std::chrono::steady_clock::now();
                // The timers are advanced by the time measured, not by the nominal 10 ms, as a
                // sleep may last longer: a wake-up after 13 ms passes 13.
                usrsctp_handle_timers(static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
                last = now;
            }
        }).detach();
    });
}

// The DTLS session writes its records through this BIO, one datagram per write.
int packet_bio_write(BIO* bio, const char* data, int length) {
    static_cast<NicePeerConnection*>(BIO_get_data(bio))
        ->send_datagram(data, static_cast<std::size_t>(length));
    return length;
}

long packet_bio_ctrl(BIO*, int command, long, void*) {
    switch (command) {
        case BIO_CTRL_FLUSH:
            // OpenSSL flushes after writing a handshake flight and takes a result of 0 as an
            // error, so the flush must succeed although nothing is buffered here.
            return 1;
        case BIO_CTRL_DGRAM_QUERY_MTU:
            return dtls_mtu;
        default:
            return 0;
    }
}

BIO_METHOD* packet_bio_method() {
    // Built once, on first use, and shared by the sessions of all connections for the life of the
    // process.
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ice packet");
        BIO_meth_set_write(made, packet_bio_write);
        BIO_meth_set_ctrl(made, packet_bio_ctrl);
        BIO_meth_set_create(made, [](BIO* bio) {
            // A BIO not marked as initialised refuses writes.
            BIO_set_init(bio, 1);
            return 1;
        });
        return made;
    }();
    return method;
}

// The remote certificate is self-signed; it is checked against the answer's fingerprint once
// the handshake is done.
int accept_any_certificate(int, X509_STORE_CTX*) {
    return 1;
}

// Splits "stun:host:3479" into the host and port 3479; without a port, the STUN default 3478 is
// used. The host is resolved to IPv4 text because the agent's property takes an address, not a
// name. The lookup blocks the caller. Any other scheme, or a name that does not resolve, gives
// nothing, and start then goes on without a STUN server.
std::optional<std::pair<std::string, std::uint16_t>> stun_server_of(const std::string& url) {
    if (!url.starts_with("stun:")) {
        return std::nullopt;
    }
    std::string host = url.substr(5);
    std::uint16_t port = 3478;
    if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
        host.resize(colon);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return std::pair{std::string(text), port};
}

// Takes over the GLib list: the strings are copied and then the list and its items are freed, so
// the caller must not use it again.
std::vector<std::string> texts_of(GList* addresses) {
    std::vector<std::string> texts;
    for (GList* item = addresses; item != nullptr; item = item->next) {
        texts.emplace_back(static_cast<const char*>(item->data));
    }
    g_list_free_full(addresses, g_free);
    return texts;
}

// Where candidates are gathered when no address is given. The ICE agent looks at every interface
// but the loopback, and on a machine with no other interface it finds none and makes no offer at
// all; there the loopback is the only way to a relay, which can then only be on the same machine.
std::vector<std::string> gathering_addresses(const std::vector<std::string>& configured) {
    if (!configured.empty() || !texts_of(nice_interfaces_get_local_ips(FALSE)).empty()) {
        // With usable interfaces and nothing configured this returns an empty list. start then
        // adds no address, which leaves the choice of interfaces to the agent.
        return configured;
    }
    return texts_of(nice_interfaces_get_local_ips(TRUE));
}

NiceCandidateType nice_type_of(const std::string& type) {
    if (type == "srflx") {
        return NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE;
    }
    if (type == "prflx") {
        return NICE_CANDIDATE_TYPE_PEER_REFLEXIVE;
    }
    if (type == "relay") {
        return NICE_CANDIDATE_TYPE_RELAYED;
    }
    // "host" ends here, and so does any type not known above.
    return NICE_CANDIDATE_TYPE_HOST;
}

void on_gathering_done(NiceAgent*, guint, gpointer self) {
    // The agent holds a plain pointer to the connection, as do the other callbacks here. It does
    // not keep the connection alive; the destructor goes through close, which joins the loop
    // thread before the members are released.
    static_cast<NicePeerConnection*>(self)->gathering_done();
}

void on_component_state(NiceAgent*, guint, guint, guint state, gpointer self) {
    static_cast<NicePeerConnection*>(self)->ice_state_changed(state);
}

void on_ice_receive(NiceAgent*, guint, guint, guint length, gchar* data, gpointer self) {
    static_cast<NicePeerConnection*>(self)->ice_received(data, length);
}

gboolean on_dtls_timer(gpointer self) {
    return static_cast<NicePeerConnection*>(self)->dtls_timer();
}

}  // namespace

// ---- data channel ----------------------------------------------------------------------------

SctpDataChannel::SctpDataChannel(std::weak_ptr<NicePeerConnection> connection,
                                 DataChannelOptions options, ChannelState state)
    : connection_(std::move(connection)), options_(std::move(options)), state_(state) {}

ChannelState SctpDataChannel::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void SctpDataChannel::on_message(MessageHandler handler) {
    // Messages are not stored for a handler that comes later: deliver drops what arrives while
    // none is set.
    std::lock_guard lock(mutex_);
    message_handler_ = std::move(handler);
}

void SctpDataChannel::on_close(CloseHandler handler) {
    std::lock_guard lock(mutex_);
    close_handler_ = std::move(handler);
}

void SctpDataChannel::on_error(ErrorHandler handler) {
    std::lock_guard lock(mutex_);
    error_handler_ = std::move(handler);
}

// A successful result means that usrsctp took the message into its send buffer, not that the
// remote side has it.
std::expected<void, std::string> SctpDataChannel::send_text(std::string_view text) {
    if (state() != ChannelState::open) {
        return std::unexpected("the data channel is not open");
    }
    // The channel holds its connection weakly, so keeping a channel does not keep the connection
    // alive.
    auto connection = connection_.lock();
    if (!connection) {
        return std::unexpected("the data channel lost its connection");
    }
    return text.empty()
               ? connection->send_message(options_, std::string_view("\0", 1), ppid_string_empty)
               : connection->send_message(options_, text, ppid_string);
}

void SctpDataChannel::close() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == ChannelState::closed) {
            return;
        }
        // Set before the stream is reset, so that a later ended finds the channel closed already
        // and does not call the close handler for a close made on this side. The lock is released
        // first because reset_stream takes the connection's mutex.
        state_ = ChannelState::closed;
    }
    if (auto connection = connection_.lock()) {
        connection->reset_stream(options_.id);
    }
}

void SctpDataChannel::opened() {
    std::lock_guard lock(mutex_);
    // Only a connecting channel opens. One that was closed before the association came up stays
    // closed.
    if (state_ == ChannelState::connecting) {
        state_ = ChannelState::open;
    }
}

void SctpDataChannel::deliver(std::span<const std::byte> payload, bool text) {
    MessageHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (state_ != ChannelState::open) {
            return;
        }
        // The handler is copied and then called without the lock, since it may call back into the
        // channel, for example to send a reply or to close it; state and close would otherwise
        // block on the same mutex.
        handler = message_handler_;
    }
    if (handler) {
        handler(payload, text);
    }
}

// Closes the channel from the connection's side. Whoever closes first wins, so the close handler
// runs at most once. The connection passes false for tell when it is closed locally, and true when
// the remote side or the link ended the channel.
void SctpDataChannel::ended(bool tell) {
    CloseHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (state_ == ChannelState::closed) {
            return;
        }
        state_ = ChannelState::closed;
        handler = close_handler_;
    }
    if (tell && handler) {
        handler();
    }
}

// Only reports the error. The state is left as it is, so the channel can go on sending and
// receiving.
void SctpDataChannel::failed(const std::string& error) {
    ErrorHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = error_handler_;
    }
    if (handler) {
        handler(error);
    }
}

// ---- set-up ----------------------------------------------------------------------------------

std::expected<std::shared_ptr<NicePeerConnection>, std::string> NicePeerConnection::create(
    const PeerConfiguration& configuration) {
    // When start fails, this last reference goes and the destructor cleans up what had been made
    // by then.
    std::shared_ptr<NicePeerConnection> connection(new NicePeerConnection());
    if (auto started = connection->start(configuration); !started) {
        return std::unexpected(started.error());
    }
    std::lock_guard lock(registry_mutex);
    // The loop thread already runs here, but it does not read the address yet: SCTP starts after
    // the DTLS handshake, which needs an answer, and no caller can set one before this function
    // returns.
    connection->sctp_address_ = next_address++;
    registry[connection->sctp_address_] = connection;
    return connection;
}

std::expected<void, std::string> NicePeerConnection::start(const PeerConfiguration& configuration) {
    auto identity = make_dtls_identity();
    if (!identity) {
        return std::unexpected(identity.error());
    }
    identity_ = std::move(*identity);
    RAND_bytes(reinterpret_cast<unsigned char*>(&session_id_), sizeof session_id_);
    // Clears the top two bits and keeps 62, so the id stays positive for a reader that takes it as
    // a signed 64-bit number.
    session_id_ &= 0x3fffffffffffffffULL;

    // A private context keeps this connection's sockets and timers on its own thread, apart from
    // any other GLib loop in the process.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // With consent checks the agent notices a remote side that has gone silent after connecting
    // and reports the component as failed, which ice_state_changed turns into the end of the
    // association.
    agent_ = nice_agent_new_full(context_, NICE_COMPATIBILITY_RFC5245,
                                 NICE_AGENT_OPTION_CONSENT_FRESHNESS);
    if (agent_ == nullptr) {
        return std::unexpected("could not create the ICE agent");
    }
    // The offering side controls the choice of the candidate pair. TCP is off, in line with the
    // candidate lists, which keep UDP only in both directions.
    g_object_set(G_OBJECT(agent_), "controlling-mode", TRUE, "upnp", FALSE, "ice-tcp", FALSE,
                 nullptr);
    if (!configuration.ice_server_urls.empty()) {
        // Only the first URL is looked at; a first entry that is not a usable STUN URL leaves the
        // agent without a server.
        if (auto stun = stun_server_of(configuration.ice_server_urls.front())) {
            g_object_set(G_OBJECT(agent_), "stun-server", stun->first.c_str(), "stun-server-port",
                         static_cast<guint>(stun->second), nullptr);
        }
    }
    for (const auto& text : gathering_addresses(configuration.local_addresses)) {
        NiceAddress address;
        nice_address_init(&address);
        if (!nice_address_set_from_string(&address, text.c_str()) ||
            !nice_agent_add_local_address(agent_, &address)) {
            return std::unexpected("unusable local address " + text);
        }
    }
    // One component is enough, as every channel shares one DTLS session. It is the 1 passed to the
    // agent's calls throughout, and a stream id of 0 means failure.
    stream_id_ = nice_agent_add_stream(agent_, 1);
    if (stream_id_ == 0) {
        return std::unexpected("could not add the ICE stream");
    }
    nice_agent_set_stream_name(agent_, stream_id_, "application");
    g_signal_connect(G_OBJECT(agent_), "candidate-gathering-done", G_CALLBACK(on_gathering_done),
                     this);
    g_signal_connect(G_OBJECT(agent_), "component-state-changed", G_CALLBACK(on_component_state),
                     this);
    // Must name the same context that the loop thread runs, or incoming packets would not reach
    // ice_received.
    nice_agent_attach_recv(agent_, stream_id_, 1, context_, on_ice_receive, this);
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    if (!nice_agent_get_local_credentials(agent_, stream_id_, &ufrag, &pwd)) {
        return std::unexpected("no ICE credentials");
    }
    // The credentials are copied because the agent hands out GLib strings that the caller has to
    // free.
    ice_ufrag_ = ufrag;
    ice_pwd_ = pwd;
    g_free(ufrag);
    g_free(pwd);

    // Started last: an earlier return leaves no thread behind, and stop_loop then finds nothing to
    // join.
    loop_thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    return {};
}

NicePeerConnection::~NicePeerConnection() {
    // Has to come first. It joins the loop thread and may still send through the agent and the
    // DTLS session, so these are released only afterwards. Each pointer is tested because start
    // may have stopped halfway.
    close();
    if (agent_ != nullptr) {
        g_object_unref(agent_);
    }
    if (loop_ != nullptr) {
        g_main_loop_unref(loop_);
    }
    if (context_ != nullptr) {
        g_main_context_unref(context_);
    }
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
    }
    if (ssl_context_ != nullptr) {
        SSL_CTX_free(ssl_context_);
    }
}

void NicePeerConnection::on_state_change(StateHandler handler) {
    // The handler replaced, or one given after the close (which hears nothing), goes when this
    // returns, outside the lock.
    std::lock_guard lock(mutex_);
    if (!closed_) {
        std::swap(state_handler_, handler);
    }
}

void NicePeerConnection::set_state(PeerState state) {
    StateHandler handler;
    {
        std::lock_guard lock(mutex_);
        // A repeated state is not reported again, and closed is final. Once close has begun,
        // nothing but closed gets through, so a late failure from the loop thread stays silent.
        if (state_ == state || state_ == PeerState::closed ||
            (closed_ && state != PeerState::closed)) {
            return;
        }
        state_ = state;
        handler = state_handler_;
    }
    // Handlers and waiters are reached after the lock is released, so a handler may call methods
    // that take mutex_.
    changed_.notify_all();
    if (handler) {
        handler(state);
    }
}

std::expected<std::shared_ptr<DataChannel>, std::string> NicePeerConnection::create_data_channel(
    const DataChannelOptions& options) {
    std::lock_guard lock(mutex_);
    if (closed_ || state_ == PeerState::closed || state_ == PeerState::failed) {
        return std::unexpected("the peer connection is closed");
    }
    // Stream ids run from 0 to 65534, which fits the 65535 streams asked for in start_sctp. The id
    // of a closed channel is free again, because reset_stream removes it from the map.
    if (options.id == 65535 || channels_.contains(options.id)) {
        return std::unexpected("the data channel id is taken");
    }
    // Nothing is sent to announce the channel, so the remote side has to know its id already. The
    // association flag is read under the same lock as the insertion below; association_up relies
    // on this to miss no channel.
    auto channel = std::make_shared<SctpDataChannel>(
        weak_from_this(), options, association_up_ ? ChannelState::open : ChannelState::connecting);
    channels_[options.id] = channel;
    return channel;
}

// ---- offer and answer ------------------------------------------------------------------------

std::expected<std::string, std::string> NicePeerConnection::create_offer() {
    // The first offer carries no candidates, as gathering starts later. local_description writes
    // the same fields and session id again with the candidates found by then.
    return write_offer({.ice_ufrag = ice_ufrag_,
                        .ice_pwd = ice_pwd_,
                        .fingerprint = "sha-256 " + identity_.fingerprint,
                        .sctp_port = sctp_port,
                        .candidates = {}},
                       session_id_);
}

// The text passed in is ignored: the description is always rebuilt from the connection's own
// fields. What the call does is start gathering, and it can do so once, even if that attempt
// fails.
std::expected<void, std::string> NicePeerConnection::set_local_description(const std::string&) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || local_set_) {
            return std::unexpected("the local description cannot be set");
        }
        local_set_ = true;
    }
    if (!nice_agent_gather_candidates(agent_, stream_id_)) {
        return std::unexpected("could not gather ICE candidates");
    }
    return {};
}

void NicePeerConnection::gathering_done() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that wait_gathering_complete cannot test its condition, miss the
        // change and then sleep through the notification.
        gathering_done_ = true;
    }
    changed_.notify_all();
}

bool NicePeerConnection::wait_gathering_complete(std::chrono::milliseconds limit,
                                                 const CancellationToken& stop) {
    // A STUN server that does not answer keeps the agent gathering for many seconds; a stopped
    // attempt does not wait for it.
    const std::uint64_t registration = stop.on_cancel([this] {
        // Taking the mutex before notifying closes the gap between the waiter's test of the token
        // and its going to sleep; a cancel in that gap would otherwise go unheard until the limit.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    const bool ended = changed_.wait_for(
        lock, limit, [&] { return gathering_done_ || closed_ || stop.is_cancelled(); });
    // True after a cancel as well, so a caller has to look at the token itself to tell the two
    // apart. Reaching the limit or closing the connection while gathering gives false.
    const bool done = ended && (gathering_done_ || stop.is_cancelled());
    lock.unlock();
    // Must happen before returning, as the callback holds a pointer to this object. It is done
    // without the lock because that callback takes the same mutex.
    stop.forget(registration);
    return done;
}

std::vector<IceCandidateLine> NicePeerConnection::gathered_candidates() const {
    std::vector<IceCandidateLine> lines;
    // The list and its candidates belong to the caller, so each is freed below, including those
    // that are skipped.
    GSList* candidates = nice_agent_get_local_candidates(agent_, stream_id_, 1);
    for (GSList* item = candidates; item != nullptr; item = item->next) {
        auto* candidate = static_cast<NiceCandidate*>(item->data);
        if (candidate->transport == NICE_CANDIDATE_TRANSPORT_UDP) {
            gchar* text = nice_agent_generate_local_candidate_sdp(agent_, candidate);
            if (auto line = read_candidate(text)) {
                lines.push_back(*line);
            }
            g_free(text);
        }
        nice_candidate_free(candidate);
    }
    g_slist_free(candidates);
    return lines;
}

std::optional<std::string> NicePeerConnection::local_description() const {
    {
        std::lock_guard lock(mutex_);
        // Before set_local_description there is no description to give. Afterwards it can be asked
        // for at any time and lists the candidates known at that moment.
        if (!local_set_) {
            return std::nullopt;
        }
    }
    return write_offer({.ice_ufrag = ice_ufrag_,
                        .ice_pwd = ice_pwd_,
                        .fingerprint = "sha-256 " + identity_.fingerprint,
                        .sctp_port = sctp_port,
                        .candidates = gathered_candidates()},
                       session_id_);
}

std::expected<void, std::string> NicePeerConnection::check_answer(const std::string& sdp) const {
    // Parses the text without changing any state, so an answer can be tested before it is applied.
    auto answer = read_answer(sdp);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->fingerprint_algorithm != "sha-256") {
        return std::unexpected("unsupported fingerprint algorithm");
    }
    return {};
}

std::expected<void, std::string> NicePeerConnection::set_remote_description(
    const std::string& sdp) {
    auto answer = read_answer(sdp);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    {
        std::lock_guard lock(mutex_);
        if (closed_ || answer_) {
            return std::unexpected("the remote description cannot be set");
        }
        // Stored before the agent learns of any remote candidate: packets may arrive as soon as it
        // does, and start_dtls does nothing without the answer. It also stays stored if a later
        // step fails, so a second call is refused.
        answer_ = *answer;
    }
    if (!nice_agent_set_remote_credentials(agent_, stream_id_, answer->ice_ufrag.c_str(),
                                           answer->ice_pwd.c_str())) {
        return std::unexpected("the remote ICE credentials were refused");
    }
    GSList* candidates = nullptr;
    for (const auto& line : answer->candidates) {
        // Candidates that cannot be used are skipped rather than refused; the call fails only if
        // none is left. An address that is a host name is skipped below too, since only numeric
        // text is parsed.
        if (line.transport != "udp" || line.component != 1) {
            continue;
        }
        NiceCandidate* candidate = nice_candidate_new(nice_type_of(line.type));
        candidate->component_id = 1;
        candidate->stream_id = stream_id_;
        candidate->transport = NICE_CANDIDATE_TRANSPORT_UDP;
        candidate->priority = line.priority;
        // Copies into a fixed array, cutting an over-long foundation and always ending it with a
        // null.
        g_strlcpy(candidate->foundation, line.foundation.c_str(), NICE_CANDIDATE_MAX_FOUNDATION);
        if (!nice_address_set_from_string(&candidate->addr, line.address.c_str())) {
            nice_candidate_free(candidate);
            continue;
        }
        nice_address_set_port(&candidate->addr, line.port);
        candidates = g_slist_append(candidates, candidate);
    }
    const int added = candidates == nullptr
                          ? 0
                          : nice_agent_set_remote_candidates(agent_, stream_id_, 1, candidates);
    // The agent keeps its own copies, so the list is freed whether or not it was accepted.
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    if (added <= 0) {
        return std::unexpected("the answer has no usable ICE candidate");
    }
    set_state(PeerState::connecting);
    return {};
}

// ---- ICE -------------------------------------------------------------------------------------

void NicePeerConnection::ice_state_changed(guint state) {
    // Both states normally follow one another on a good link; start_dtls sees to it that only the
    // first call has an effect.
    if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) {
        start_dtls();
    } else if (state == NICE_COMPONENT_STATE_FAILED) {
        bool up = false;
        {
            std::lock_guard lock(mutex_);
            up = association_up_;
        }
        // A link that was up and lost its consent ends; one still being set up failed.
        if (up) {
            association_ended(PeerState::failed);
        } else {
            set_state(PeerState::failed);
        }
    }
}

void NicePeerConnection::send_datagram(const char* data, std::size_t length) {
    nice_agent_send(agent_, stream_id_, 1, static_cast<guint>(length), data);
}

void NicePeerConnection::ice_received(const char* data, std::size_t length) {
    // DTLS records start with a content type from 20 to 63; anything else is not ours.
    if (length == 0 || static_cast<unsigned char>(data[0]) < 20 ||
        static_cast<unsigned char>(data[0]) > 63) {
        return;
    }
    // A packet can come in before the agent has reported its state, so this path starts DTLS as
    // well. Otherwise the first handshake message of the remote side would be thrown away.
    start_dtls();
    // Decrypted records are collected under dtls_mutex_ and handed to usrsctp after it is
    // released. usrsctp may answer at once through sctp_output, and write_sctp_packet takes the
    // same mutex, which would block this thread on itself.
    std::vector<std::string> records;
    bool finished_handshake = false;
    bool failed = false;
    bool remote_closed = false;
    {
        std::lock_guard lock(dtls_mutex_);
        if (ssl_ == nullptr || dtls_closed_) {
            return;
        }
        BIO_write(incoming_, data, static_cast<int>(length));
        if (!handshake_done_) {
            const int result = SSL_do_handshake(ssl_);
            if (result == 1) {
                handshake_done_ = true;
                finished_handshake = true;
                X509* certificate = SSL_get1_peer_certificate(ssl_);
                const std::string seen =
                    certificate != nullptr ? certificate_fingerprint(certificate) : "";
                X509_free(certificate);
                // Here mutex_ is taken while dtls_mutex_ is held. Code that holds mutex_ must
                // therefore not take dtls_mutex_, or two threads could block each other.
                std::lock_guard state_lock(mutex_);
                // This comparison ties the DTLS session to the answer, as the verify callback lets
                // any certificate pass. A missing certificate gives an empty text.
                failed = !answer_ || seen != answer_->fingerprint;
            } else {
                const int error = SSL_get_error(ssl_, result);
                // Wanting to read is the normal result between flights: the handshake goes on with
                // the next datagram.
                failed = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
            }
        }
        // Reads until OpenSSL has nothing left, because one datagram can hold several records. The
        // buffer is larger than any DTLS record, so each read gives one whole record, which holds
        // one SCTP packet.
        while (handshake_done_ && !failed) {
            char buffer[65536];
            const int read = SSL_read(ssl_, buffer, sizeof buffer);
            if (read > 0) {
                records.emplace_back(buffer, static_cast<std::size_t>(read));
                continue;
            }
            const int error = SSL_get_error(ssl_, read);
            // The remote side sent its closing alert: an orderly end, not a failure.
            remote_closed = error == SSL_ERROR_ZERO_RETURN;
            failed = error != SSL_ERROR_WANT_READ && !remote_closed;
            break;
        }
        if (failed || remote_closed) {
            dtls_closed_ = true;
        }
        // SSL_get_error also looks at the thread's error queue, so an entry left behind could make
        // a later call, even for another connection, look failed.
        ERR_clear_error();
    }
    if (failed) {
        dtls_failed();
        return;
    }
    // SCTP has to be registered under its address before the first record is put in. The records
    // go in before the end is reported, so data that arrived together with the closing alert is
    // still delivered.
    if (finished_handshake) {
        start_sctp();
    }
    for (const auto& record : records) {
        usrsctp_conninput(reinterpret_cast<void*>(sctp_address_), record.data(), record.size(), 0);
    }
    if (remote_closed) {
        association_ended(PeerState::closed);
    }
}

// ---- DTLS ------------------------------------------------------------------------------------

void NicePeerConnection::start_dtls() {
    DtlsRole role;
    {
        std::lock_guard lock(mutex_);
        // Reached from state changes as well as from incoming packets, yet it goes on only once,
        // and only with an answer, since the answer decides which side opens the handshake.
        if (dtls_started_ || !answer_ || closed_) {
            return;
        }
        dtls_started_ = true;
        role = answer_->local_role;
    }
    std::lock_guard lock(dtls_mutex_);
    ssl_context_ = SSL_CTX_new(DTLS_method());
    SSL_CTX_set_min_proto_version(ssl_context_, DTLS1_2_VERSION);
    SSL_CTX_use_certificate(ssl_context_, identity_.certificate.get());
    SSL_CTX_use_PrivateKey(ssl_context_, identity_.key.get());
    // Asking for the peer's certificate and refusing a handshake without one is what gives the
    // later fingerprint comparison something to compare.
    SSL_CTX_set_verify(ssl_context_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       accept_any_certificate);
    ssl_ = SSL_new(ssl_context_);
    incoming_ = BIO_new(BIO_s_mem());
    // An empty memory BIO then reads as "try again" instead of end of file, which the handshake
    // would take for a broken connection.
    BIO_set_mem_eof_return(incoming_, -1);
    BIO* outgoing = BIO_new(packet_bio_method());
    BIO_set_data(outgoing, this);
    // The session now owns both BIOs and frees them with itself; incoming_ is only a borrowed
    // pointer for putting datagrams in.
    SSL_set_bio(ssl_, incoming_, outgoing);
    // Keeps OpenSSL from asking the transport for an MTU in place of the one set next.
    SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
    SSL_set_mtu(ssl_, dtls_mtu);
    if (role == DtlsRole::client) {
        SSL_set_connect_state(ssl_);
        // The client speaks first, so its opening flight is sent here. A server waits for
        // ice_received to drive it.
        SSL_do_handshake(ssl_);
    } else {
        SSL_set_accept_state(ssl_);
    }
    ERR_clear_error();
    // Lost handshake flights have to be resent even when no packet arrives to trigger anything.
    // The context holds the source after the unref, and the source removes itself once dtls_timer
    // says so.
    GSource* timer = g_timeout_source_new(50);
    g_source_set_callback(timer, on_dtls_timer, this, nullptr);
    g_source_attach(timer, context_);
    g_source_unref(timer);
}

gboolean NicePeerConnection::dtls_timer() {
    std::lock_guard lock(dtls_mutex_);
    if (ssl_ == nullptr || handshake_done_ || dtls_closed_) {
        return G_SOURCE_REMOVE;
    }
    // Resends only if OpenSSL's own timeout has run out, so most of the 50 ms polls do nothing.
    DTLSv1_handle_timeout(ssl_);
    ERR_clear_error();
    return G_SOURCE_CONTINUE;
}

// Ends the association if it was up, which closes its channels and tells them. Before that, only
// the connection's state changes.
void NicePeerConnection::dtls_failed() {
    bool up = false;
    {
        std::lock_guard lock(mutex_);
        up = association_up_;
    }
    if (up) {
        association_ended(PeerState::failed);
    } else {
        set_state(PeerState::failed);
    }
}

void NicePeerConnection::write_sctp_packet(const void* packet, std::size_t length) {
    std::lock_guard lock(dtls_mutex_);
    // Packets outside the life of the session are dropped without an error; SCTP sees them as
    // lost.
    if (ssl_ == nullptr || !handshake_done_ || dtls_closed_) {
        return;
    }
    SSL_write(ssl_, packet, static_cast<int>(length));
    ERR_clear_error();
}

// ---- SCTP ------------------------------------------------------------------------------------

void NicePeerConnection::start_sctp() {
    initialise_usrsctp();
    void* address = reinterpret_cast<void*>(sctp_address_);
    // usrsctp accepts input only for a registered address. The flag tells close that there is a
    // registration to undo.
    usrsctp_register_address(address);
    sctp_registered_ = true;
    struct socket* socket =
        usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, sctp_receive, nullptr, 0, address);
    if (socket == nullptr) {
        dtls_failed();
        return;
    }
    // Sending must not block the caller: when the send buffer is full, send_message gets an error
    // instead of waiting.
    usrsctp_set_non_blocking(socket, 1);
    // Linger switched on with a time of zero makes usrsctp_close abort at once; close depends on
    // that.
    const linger abort_on_close{1, 0};
    usrsctp_setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    const int buffer = 4 * 1024 * 1024;
    usrsctp_setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    usrsctp_setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // Closing a single channel resets its stream, which both ends must have enabled when the
    // association is set up, hence before the connect below.
    const sctp_assoc_value reset{SCTP_ALL_ASSOC, SCTP_ENABLE_RESET_STREAM_REQ};
    usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset, sizeof reset);
    const int on = 1;
    usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_NODELAY, &on, sizeof on);
    // Without this option the receive callback gets no stream id and no payload identifier, and
    // sctp_received could not find the channel.
    usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_RECVRCVINFO, &on, sizeof on);
    // Every packet is acknowledged at once: a sender that waits for acknowledgements would
    // otherwise hold frames back for the delayed-acknowledgement time.
    sctp_sack_info acknowledgement{};
    acknowledgement.sack_assoc_id = SCTP_FUTURE_ASSOC;
    acknowledgement.sack_delay = 0;
    acknowledgement.sack_freq = 1;
    usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_DELAYED_SACK, &acknowledgement,
                       sizeof acknowledgement);
    // These events arrive through the same receive callback as data. The first reports the
    // association coming up or ending, the second the remote side closing a channel.
    for (const std::uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_STREAM_RESET_EVENT}) {
        sctp_event event{};
        event.se_assoc_id = SCTP_ALL_ASSOC;
        event.se_on = 1;
        event.se_type = type;
        usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_EVENT, &event, sizeof event);
    }
    sctp_initmsg streams{};
    streams.sinit_num_ostreams = 65535;
    streams.sinit_max_instreams = 65535;
    usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_INITMSG, &streams, sizeof streams);

    sockaddr_conn local{};
    local.sconn_family = AF_CONN;
    local.sconn_port = htons(sctp_port);
    local.sconn_addr = address;
    // The peer sits behind the same address number, since the number only names this connection
    // within the process; only the port differs.
    sockaddr_conn remote = local;
    {
        std::lock_guard lock(mutex_);
        remote.sconn_port = htons(answer_->sctp_port);
        // Published before bind and connect, so that close finds the socket and releases it even
        // if one of these fails.
        sctp_ = socket;
    }
    if (usrsctp_bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        dtls_failed();
        return;
    }
    // A non-blocking connect normally returns "in progress". The result comes later as an
    // association event.
    if (usrsctp_connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0 &&
        errno != EINPROGRESS) {
        dtls_failed();
    }
}

void NicePeerConnection::sctp_received(void* data, std::size_t length, std::uint16_t stream,
                                       std::uint32_t ppid, int flags) {
    if ((flags & MSG_NOTIFICATION) != 0) {
        sctp_event_received(data, length);
        return;
    }
    std::shared_ptr<SctpDataChannel> channel;
    std::string message;
    bool oversize = false;
    {
        std::lock_guard lock(mutex_);
        // usrsctp may deliver a long message in parts, so they are joined per stream until the
        // end-of-record flag. Parts of 60,000 and 40,000 bytes, with the flag on the second, give
        // one message of 100,000.
        auto& partial = partial_messages_[stream];
        // Tested before appending, so the buffer never grows past 16,777,216 bytes: with
        // 16,777,000 held, a part of 1,000 is refused. The error is then reported at once, without
        // waiting for the end of the message.
        if (partial.size() + length > largest_message) {
            partial.clear();
            oversize = true;
        } else {
            partial.append(static_cast<const char*>(data), length);
        }
        if ((flags & MSG_EOR) == 0 && !oversize) {
            return;
        }
        message = std::move(partial);
        partial_messages_.erase(stream);
        if (const auto found = channels_.find(stream); found != channels_.end()) {
            channel = found->second;
        }
    }
    // Checked after the parts were removed from the map, so messages for unknown streams leave
    // nothing behind. Control messages are ignored, as channels are not negotiated in-band here.
    if (!channel || ppid == ppid_control) {
        return;
    }
    if (oversize) {
        channel->failed("a message exceeded the largest size");
        return;
    }
    const bool text = ppid == ppid_string || ppid == ppid_string_empty;
    if (ppid == ppid_string_empty || ppid == ppid_binary_empty) {
        message.clear();
    } else if (ppid != ppid_string && ppid != ppid_binary) {
        return;
    }
    channel->deliver(std::as_bytes(std::span(message.data(), message.size())), text);
}

void NicePeerConnection::sctp_event_received(const void* data, std::size_t length) {
    const auto* notification = static_cast<const union sctp_notification*>(data);
    if (length < sizeof(notification->sn_header)) {
        return;
    }
    if (notification->sn_header.sn_type == SCTP_ASSOC_CHANGE) {
        switch (notification->sn_assoc_change.sac_state) {
            case SCTP_COMM_UP:
                association_up();
                break;
            case SCTP_COMM_LOST:
            case SCTP_CANT_STR_ASSOC:
                association_ended(PeerState::failed);
                break;
            case SCTP_SHUTDOWN_COMP:
                association_ended(PeerState::closed);
                break;
            default:
                break;
        }
    } else if (notification->sn_header.sn_type == SCTP_STREAM_RESET_EVENT) {
        const auto& event = notification->sn_strreset_event;
        // Only a reset of the incoming direction means that the remote side closed something; the
        // others concern resets sent from here.
        if ((event.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN) == 0) {
            return;
        }
        // The stream ids follow the fixed part of the event, two bytes each: four bytes beyond it
        // mean two channels.
        const std::size_t count =
            (event.strreset_length - sizeof(sctp_stream_reset_event)) / sizeof(std::uint16_t);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint16_t id = event.strreset_stream_list[i];
            std::shared_ptr<SctpDataChannel> channel;
            {
                std::lock_guard lock(mutex_);
                if (const auto found = channels_.find(id); found != channels_.end()) {
                    channel = found->second;
                    channels_.erase(found);
                }
            }
            // The remote side closed the channel: close this side's stream too.
            if (channel && channel->state() != ChannelState::closed) {
                // The channel has already left the map, so ended does the closing, and its state
                // keeps the handler from running twice.
                reset_stream(id);
                channel->ended(true);
            }
        }
    }
}

void NicePeerConnection::association_up() {
    std::vector<std::shared_ptr<SctpDataChannel>> channels;
    {
        std::lock_guard lock(mutex_);
        // The flag and the copy of the map are made under one lock. A channel created at the same
        // time is either in the copy or already sees the flag and starts open, so none is left
        // connecting.
        association_up_ = true;
        for (const auto& [id, channel] : channels_) {
            channels.push_back(channel);
        }
    }
    for (const auto& channel : channels) {
        channel->opened();
    }
    // Reported after the channels have opened, so a handler for this state can send on them right
    // away.
    set_state(PeerState::connected);
}

void NicePeerConnection::association_ended(PeerState state) {
    std::map<std::uint16_t, std::shared_ptr<SctpDataChannel>> channels;
    {
        std::lock_guard lock(mutex_);
        association_up_ = false;
        // Swapping empties the map, so a second report of the end finds no channels to tell. They
        // are told outside the lock, as their handlers may call back into the connection.
        channels.swap(channels_);
    }
    for (const auto& [id, channel] : channels) {
        channel->ended(true);
    }
    set_state(state);
}

std::expected<void, std::string> NicePeerConnection::send_message(const DataChannelOptions& channel,
                                                                  std::string_view payload,
                                                                  std::uint32_t ppid) {
    struct socket* socket = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || !association_up_) {
            return std::unexpected("the peer connection is not connected");
        }
        socket = sctp_;
    }
    // The settings travel with each message, so channels with different guarantees can share one
    // association.
    sctp_sendv_spa info{};
    info.sendv_flags = SCTP_SEND_SNDINFO_VALID;
    info.sendv_sndinfo.snd_sid = channel.id;
    info.sendv_sndinfo.snd_flags = SCTP_EOR | (channel.ordered ? 0 : SCTP_UNORDERED);
    info.sendv_sndinfo.snd_ppid = htonl(ppid);
    // A limit on retransmissions takes precedence over a lifetime; with neither, delivery is fully
    // reliable. A limit of 0 still counts as set and means that a lost part is not sent again.
    if (channel.max_retransmits) {
        info.sendv_flags |= SCTP_SEND_PRINFO_VALID;
        info.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
        info.sendv_prinfo.pr_value = *channel.max_retransmits;
    } else if (channel.max_packet_lifetime_ms) {
        info.sendv_flags |= SCTP_SEND_PRINFO_VALID;
        info.sendv_prinfo.pr_policy = SCTP_PR_SCTP_TTL;
        info.sendv_prinfo.pr_value = *channel.max_packet_lifetime_ms;
    }
    if (usrsctp_sendv(socket, payload.data(), payload.size(), nullptr, 0, &info, sizeof info,
                      SCTP_SENDV_SPA, 0) < 0) {
        return std::unexpected(std::string("could not send: ") + std::strerror(errno));
    }
    return {};
}

// Resets only the outgoing direction; the remote side is expected to answer by resetting its own.
// The id is freed first, so that happens even when no association is up.
void NicePeerConnection::reset_stream(std::uint16_t id) {
    struct socket* socket = nullptr;
    {
        std::lock_guard lock(mutex_);
        channels_.erase(id);
        if (closed_ || !association_up_) {
            return;
        }
        socket = sctp_;
    }
    // The structure ends in a list of unspecified length, so room for the single stream id is
    // added to its size.
    const std::size_t size = sizeof(sctp_reset_streams) + sizeof(std::uint16_t);
    std::vector<std::byte> storage(size);
    auto* reset = reinterpret_cast<sctp_reset_streams*>(storage.data());
    reset->srs_assoc_id = SCTP_ALL_ASSOC;
    reset->srs_flags = SCTP_STREAM_RESET_OUTGOING;
    reset->srs_number_streams = 1;
    reset->srs_stream_list[0] = id;
    usrsctp_setsockopt(socket, IPPROTO_SCTP, SCTP_RESET_STREAMS, reset,
                       static_cast<socklen_t>(size));
}

// ---- closing ---------------------------------------------------------------------------------

void NicePeerConnection::stop_loop() {
    if (!loop_thread_.joinable()) {
        return;
    }
    // Quitting from inside the loop: a quit before the loop runs would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    // Because of the join, this must be called from a thread other than the loop's, and so not
    // from a handler that the loop thread is running.
    loop_thread_.join();
}

std::expected<void, std::string> NicePeerConnection::close() {
    struct socket* socket = nullptr;
    std::map<std::uint16_t, std::shared_ptr<SctpDataChannel>> channels;
    {
        std::lock_guard lock(mutex_);
        // The first call does the work; any later one returns at once, possibly while the first is
        // still running. Taking the socket and channels out under the lock leaves nothing for
        // other methods to use.
        if (closed_) {
            return {};
        }
        closed_ = true;
        association_up_ = false;
        socket = std::exchange(sctp_, nullptr);
        channels.swap(channels_);
    }
    changed_.notify_all();
    for (const auto& [id, channel] : channels) {
        // The channels close without calling their handlers, as this side asked for it.
        channel->ended(false);
    }
    // The loop stops before anything is released, so that no packet it hands on meets a
    // connection half closed: usrsctp frees a closing socket both in `usrsctp_close` and in the
    // input that ends its association (twice, when the two run at once), and libnice goes on
    // with a stream removed while it delivered a packet of it.
    stop_loop();
    // Closing with a zero linger aborts the association, which the remote side is told of (the
    // agent sends from this thread, without the loop).
    if (socket != nullptr) {
        // Must precede the DTLS shutdown and the removal from the registry: the abort leaves
        // through sctp_output, which needs both.
        usrsctp_close(socket);
    }
    {
        std::lock_guard lock(dtls_mutex_);
        if (ssl_ != nullptr && handshake_done_ && !dtls_closed_) {
            // Sends the closing alert, which the remote side reads as an orderly end. The ICE
            // stream is removed later because the alert still travels over it.
            SSL_shutdown(ssl_);
            ERR_clear_error();
        }
        dtls_closed_ = true;
    }
    if (sctp_registered_) {
        usrsctp_deregister_address(reinterpret_cast<void*>(sctp_address_));
    }
    {
        std::lock_guard lock(registry_mutex);
        registry.erase(sctp_address_);
    }
    if (agent_ != nullptr && stream_id_ != 0) {
        nice_agent_remove_stream(agent_, stream_id_);
    }
    // A closed connection reports no further state: its handler is let go, which tells whoever
    // watches through it (outside the lock, as the handler's owner may call back in).
    StateHandler released;
    {
        std::lock_guard lock(mutex_);
        // Written directly rather than through set_state, which would call the handler.
        state_ = PeerState::closed;
        released.swap(state_handler_);
    }
    return {};
}

}  // namespace kelvanor::desk::live::webrtc

namespace kelvanor::desk::live {

std::expected<std::shared_ptr<PeerConnection>, std::string> create_peer_connection(
    const PeerConfiguration& configuration) {
    auto made = webrtc::NicePeerConnection::create(configuration);
    if (!made) {
        return std::unexpected(made.error());
    }
    // Callers get the general interface only, so they do not depend on the ICE and SCTP libraries
    // behind it.
    return std::shared_ptr<PeerConnection>(std::move(*made));
}

}  // namespace kelvanor::desk::live
