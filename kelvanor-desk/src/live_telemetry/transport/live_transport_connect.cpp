/*
 * Carries one connection attempt from a fresh peer to a finished link and cleans up after it.
 * create_live_peer makes the peer and calls connect, which negotiates, subscribes, waits for the
 * connection, opens the telemetry channel and stays in live_receive_loop until the link ends.
 * AttemptSlots records what has to be undone, so teardown is the same whichever step failed.
 * PeerStateWatch turns the peer's state callbacks into a versioned snapshot that can be waited on
 * or subscribed to.
 */
#include <thread>

#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"
#include "live_telemetry/transport/live_receive_loop.hpp"
#include "live_telemetry/transport/live_subscription_calls.hpp"

namespace kelvanor::desk::live {
namespace {

using Clock = std::chrono::steady_clock;

LiveLinkError plain(const char* text) {
    return LiveLinkError::make(text, false);
}

// What an attempt leaves for its teardown.
struct AttemptSlots {
    std::optional<std::string> subscription_id;
    // Set only after start() has returned a sink; teardown waits for the reception only then.
    bool reception_started = false;
};

// Sleeps for a back-off delay unless the token is cancelled first; true when cancelled.
bool back_off(const CancellationToken& token, std::chrono::duration<double> delay) {
    return token.wait_for(std::chrono::duration_cast<Clock::duration>(delay));
}

std::expected<LiveSubscription, LiveLinkError> subscribe(const LiveAttemptContext& context,
                                                         const std::string& offer,
                                                         const CancellationToken& token) {
    // Made once per attempt and reused by each retry, so a request whose reply was lost can be
    // recognised as the same one.
    const std::string idempotency_key = random_uuid_v4();
    for (std::uint64_t subscription_attempt = 0;; ++subscription_attempt) {
        auto created = create_live_subscription(
            *context.session, context.device.telemetry_stream_id, offer, idempotency_key, token);
        // A subscription made is recorded, so the teardown of a cancelled attempt deletes it; a
        // request dropped with the attempt leaves one the cloud may have made to expire.
        if (created) {
            return created;
        }
        if (token.is_cancelled()) {
            return std::unexpected(plain(live_cancelled_message));
        }
        const LiveLinkError& error = created.error();
        // At most four requests are sent. Failures of attempts 0, 1 and 2 are followed by delays
        // based on 1, 2 and 4 s, times retry_scale; a failure of attempt 3 is returned. A terminal
        // error or a 404 is returned without any retry.
        if (error.terminal || error.status_code == 404 || subscription_attempt >= 3) {
            return created;
        }
        if (back_off(token, live_retry_delay(subscription_attempt) * context.timings.retry_scale)) {
            return std::unexpected(plain(live_cancelled_message));
        }
    }
}

// Turns the fresh peer into a running link, then receives until the link ends.
LiveLinkOutcome connect(const LiveAttemptContext& context, PeerConnection& peer,
                        std::uint64_t attempt, const CancellationToken& token,
                        AttemptSlots& slots) {
    // The real channel's name and id are known only after the subscription completes, but an offer
    // describes data channels only if one exists already, so this one stands in during
    // negotiation.
    auto bootstrap = peer.create_data_channel({.label = "bootstrap", .id = bootstrap_channel_id});
    if (!bootstrap) {
        return std::unexpected(plain("Could not initialize the live telemetry connection"));
    }
    // Watched before the local description is set, so that state changes caused by the negotiation
    // are seen.
    auto peer_state = watch_peer_state(peer);
    auto offer = peer.create_offer();
    if (!offer || !peer.set_local_description(*offer)) {
        return std::unexpected(plain("Could not negotiate live telemetry"));
    }
    if (!peer.wait_gathering_complete(context.timings.gathering, token)) {
        return std::unexpected(plain("Live connection negotiation timed out"));
    }
    // Read after gathering, so the offer sent to the cloud includes the gathered candidates; the
    // one from create_offer does not.
    const auto local = peer.local_description();
    if (!local) {
        return std::unexpected(plain("Live connection offer is unavailable"));
    }
    if (token.is_cancelled()) {
        return {};
    }
    auto subscription = subscribe(context, *local, token);
    if (!subscription) {
        return std::unexpected(subscription.error());
    }
    // Recorded before anything else can fail, so that the teardown deletes it.
    slots.subscription_id = subscription->id;
    // Cancellation is reported as success here and below: the attempt was stopped, it did not
    // fail.
    if (token.is_cancelled()) {
        return {};
    }
    if (auto header = context.reception->check_header(*subscription); !header) {
        return std::unexpected(header.error());
    }
    // Checked separately from applying it, because an invalid answer is terminal while a failure
    // to apply a valid one may be retried.
    if (!peer.check_answer(subscription->sdp_answer)) {
        return std::unexpected(
            LiveLinkError::make("The live connection returned an invalid answer", true));
    }
    if (!peer.set_remote_description(subscription->sdp_answer)) {
        return std::unexpected(plain("Could not connect to the live telemetry publisher"));
    }
    auto connected = wait_live_connected(*peer_state, token, context.timings.connected);
    // An empty result means cancelled or timed out, and the token tells which; a filled one holds
    // either success or the connection's failure.
    if (!connected) {
        if (token.is_cancelled()) {
            return {};
        }
        return std::unexpected(plain("Live telemetry connection timed out"));
    }
    if (!*connected) {
        return *connected;
    }
    auto channel_name = complete_live_subscription(*context.session, subscription->id, token);
    // Nothing more is set up for a cancelled attempt; its teardown deletes the subscription.
    if (token.is_cancelled()) {
        return {};
    }
    if (!channel_name) {
        return std::unexpected(channel_name.error());
    }
    // Tested before the new channel is created, since two channels on one peer cannot share an id.
    if (channel_name->id == bootstrap_channel_id) {
        return std::unexpected(
            LiveLinkError::make("The live channel conflicts with its bootstrap channel", true));
    }
    if ((*bootstrap)->state() != ChannelState::closed) {
        (*bootstrap)->close();
    }
    auto telemetry = peer.create_data_channel(
        {.label = channel_name->name, .id = channel_name->id, .ordered = true});
    if (!telemetry) {
        return std::unexpected(plain("Could not attach live telemetry"));
    }
    // The sink must exist before the receive loop starts, as the loop installs it in the channel's
    // message handler.
    auto sink = context.reception->start(attempt, *subscription, token);
    if (!sink) {
        return std::unexpected(sink.error());
    }
    slots.reception_started = true;
    auto ended = live_receive_loop({.channel = *telemetry,
                                    .peer_state = peer_state,
                                    .sink = *sink,
                                    .link = token,
                                    .subscription = *subscription,
                                    .session = context.session,
                                    .timings = context.timings});
    token.cancel();
    if (const auto* text = std::get_if<std::string>(&ended.value)) {
        // The supervisor's text becomes a retryable error; the renewal's outcome keeps its own
        // terminal flag.
        return std::unexpected(plain(text->c_str()));
    }
    return std::get<LiveLinkOutcome>(ended.value);
}

PeerConfiguration configuration_of(const LivePeerSettings& settings) {
    PeerConfiguration configuration;
    // An empty host adds no STUN server; otherwise the URL uses 3478, the standard STUN port.
    if (!settings.stun_host.empty()) {
        configuration.ice_server_urls.push_back("stun:" + settings.stun_host + ":3478");
    }
    configuration.local_addresses = settings.local_addresses;
    return configuration;
}

}  // namespace

LiveLinkOutcome create_live_peer(const LiveAttemptContext& context, std::uint64_t attempt,
                                 const CancellationToken& token) {
    auto peer = context.peer.make_peer(configuration_of(context.peer));
    // Covers both a failed creation and a null peer, as the code below dereferences it without
    // further checks.
    if (!peer || !*peer) {
        return std::unexpected(plain("Could not create the live telemetry connection"));
    }
    AttemptSlots slots;
    LiveLinkOutcome outcome = connect(context, **peer, attempt, token, slots);
    // An attempt stopped by its token while it waited ends quietly.
    if (token.is_cancelled() && !outcome && !outcome.error().terminal &&
        outcome.error().message == live_cancelled_message) {
        // The token alone cannot decide this, because live_receive_loop cancels it however the
        // link ended. An interrupted link also arrives with a cancelled token, but its different
        // text keeps it a failure.
        outcome = {};
    }
    // Cancelled first because the reception was started with this token and is waited for next.
    // The peer is closed after that, and the subscription is deleted last, within its own time
    // limit.
    token.cancel();
    if (slots.reception_started) {
        context.reception->wait_stopped();
    }
    (void)(*peer)->close();
    if (slots.subscription_id) {
        delete_live_subscription(context.session, *slots.subscription_id,
                                 context.timings.delete_limit);
    }
    return outcome;
}

// ---- peer state ------------------------------------------------------------------------------

void PeerStateWatch::set(PeerState state) {
    {
        std::lock_guard lock(mutex_);
        seen_.state = state;
        // Counts every report, even of an unchanged state, so waiters compare versions and not
        // states.
        ++seen_.version;
    }
    notify();
}

void PeerStateWatch::close() {
    {
        std::lock_guard lock(mutex_);
        // The last state is kept; closed only says that no further report will come.
        seen_.closed = true;
        ++seen_.version;
    }
    notify();
}

void PeerStateWatch::notify() {
    changed_.notify_all();
    // Listeners are copied and then called without the mutex, so they may take other locks or call
    // current(). A listener already copied can still run after unsubscribe().
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [registration, listener] : listeners_) {
            listeners.push_back(listener);
        }
    }
    for (const auto& listener : listeners) {
        listener();
    }
}

PeerStateWatch::Seen PeerStateWatch::current() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

PeerStateWatch::Seen PeerStateWatch::wait_change(std::uint64_t version,
                                                 const CancellationToken& token,
                                                 Clock::time_point deadline) const {
    // Registered before mutex_ is taken, because on an already cancelled token the callback runs
    // here at once and locks it. The callback needs that lock so its wake-up cannot fall between
    // the predicate check and the sleep.
    const std::uint64_t registration = token.on_cancel([this] {
        std::lock_guard inner(mutex_);
        changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    // A change made since the caller's snapshot ends the wait immediately. On timeout or
    // cancellation the snapshot comes back unchanged, and the caller has to check for those
    // itself.
    changed_.wait_until(lock, deadline,
                        [&] { return seen_.version != version || token.is_cancelled(); });
    const Seen seen = seen_;
    lock.unlock();
    token.forget(registration);
    return seen;
}

std::uint64_t PeerStateWatch::subscribe(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    const std::uint64_t registration = next_registration_++;
    listeners_[registration] = std::move(listener);
    return registration;
}

void PeerStateWatch::unsubscribe(std::uint64_t registration) {
    std::lock_guard lock(mutex_);
    listeners_.erase(registration);
}

namespace {

// Held by the peer's state handler alone: it ends the watch when the peer lets go of it.
class PeerStateSender {
  public:
    explicit PeerStateSender(std::shared_ptr<PeerStateWatch> watch) : watch_(std::move(watch)) {}
    PeerStateSender(const PeerStateSender&) = delete;
    PeerStateSender& operator=(const PeerStateSender&) = delete;
    // Runs when the last copy of the peer's handler is gone, which is how waiters learn that no
    // more states can arrive.
    ~PeerStateSender() { watch_->close(); }
    void send(PeerState state) const { watch_->set(state); }

  private:
    std::shared_ptr<PeerStateWatch> watch_;
};

}  // namespace

std::shared_ptr<PeerStateWatch> watch_peer_state(PeerConnection& peer) {
    auto watch = std::make_shared<PeerStateWatch>();
    // Shared because the handler must be copyable and the sender is not. The local reference ends
    // on return, leaving the handler as the only owner.
    auto sender = std::make_shared<const PeerStateSender>(watch);
    peer.on_state_change([sender](PeerState state) { sender->send(state); });
    return watch;
}

std::optional<LiveLinkOutcome> wait_live_connected(const PeerStateWatch& watch,
                                                   const CancellationToken& token,
                                                   std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto seen = watch.current();
    while (true) {
        // Success is tested first, so a connection made just as the deadline passes or the token
        // is cancelled still counts. A disconnected state matches no test and the wait goes on.
        if (seen.state == PeerState::connected) {
            return LiveLinkOutcome{};
        }
        if (seen.state == PeerState::failed || seen.state == PeerState::closed) {
            return std::unexpected(plain("Live telemetry connection failed"));
        }
        if (seen.closed) {
            return std::unexpected(plain("Live telemetry connection closed"));
        }
        if (token.is_cancelled() || Clock::now() >= deadline) {
            return std::nullopt;
        }
        // Passing the version of the snapshot just examined means a change that came in meanwhile
        // is picked up without sleeping.
        seen = watch.wait_change(seen.version, token, deadline);
    }
}

}  // namespace kelvanor::desk::live
