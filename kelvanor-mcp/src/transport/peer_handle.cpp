/*
 * Lets code outside the service loop send requests and notifications to the peer and await their
 * outcome. A message goes into a bounded queue together with a reply slot, the listener tells the
 * loop about it, and the loop side fulfils the slot, which wakes the waiting coroutine. Watchers
 * let progress notifications extend a request's deadline, and the subscription list lets incoming
 * notifications be routed by id. Separate mutexes guard the ids, the watchers, the subscriptions,
 * and the client params together with the listener.
 */
#include "kelvanor-mcp/transport/peer_handle.hpp"

#include <algorithm>

namespace kelvanor::mcp {

// The first outcome wins: an answer that comes after a cancellation or a transport error is
// dropped.
void ReplySlot::fulfil(PeerReply reply) {
    {
        std::lock_guard lock(mutex_);
        if (reply_) {
            return;
        }
        reply_ = std::move(reply);
    }
    ready_.notify_all();
}

// Copies the reply and leaves it in place, so it can be read again.
std::optional<PeerReply> ReplySlot::taken() const {
    std::lock_guard lock(mutex_);
    return reply_;
}

application::Task<std::optional<PeerReply>> ReplySlot::wait(
    std::chrono::steady_clock::time_point deadline, const std::shared_ptr<CancelSignal>& cancel) {
    CancelSignal::Registration registration;
    if (cancel) {
        // Firing the signal wakes the wait below before its deadline. A signal that had fired
        // earlier is caught by the fired() check.
        registration = cancel->on_fire([this] { ready_.notify_all(); });
    }
    // The generation is read before the check: an outcome put in between still wakes the wait.
    const auto seen = ready_.generation();
    if (auto reply = taken()) {
        co_return reply;
    }
    if (!(cancel && cancel->fired())) {
        (void)co_await ready_.wait(seen, deadline);  // whatever woke it, the caller looks again
    }
    co_return taken();
}

// The flag is set before the wake, so the woken request finds it.
void PeerHandle::Watcher::signal() {
    {
        std::lock_guard lock(mutex);
        pending = true;  // one slot: a second signal is dropped
    }
    slot->wake();
}

bool PeerHandle::Watcher::take_signal() {
    std::lock_guard lock(mutex);
    // Reading clears the flag, so one signal extends the deadline once.
    return std::exchange(pending, false);
}

PeerHandle::PeerHandle() : server_messages_(server_message_queue_capacity) {}

void PeerHandle::set_client(Json initialize_params) {
    std::lock_guard lock(client_mutex_);
    client_params_ = std::move(initialize_params);
}

std::optional<Json> PeerHandle::client_params() const {
    std::lock_guard lock(client_mutex_);
    return client_params_;
}

namespace {

constexpr std::chrono::seconds notification_wait_limit{5};

PeerReply transport_error(std::string text) {
    return PeerReply{PeerReply::Kind::transport_error, Json(), std::move(text)};
}

}  // namespace

application::Task<PeerReply> PeerHandle::request(std::string method, Json params,
                                                 std::chrono::milliseconds timeout,
                                                 bool restart_on_progress,
                                                 std::shared_ptr<CancelSignal> cancel) {
    RequestId id;
    {
        std::lock_guard lock(id_mutex_);
        id = RequestId{next_request_id_++};
    }
    auto slot = std::make_shared<ReplySlot>();
    std::shared_ptr<Watcher> watcher;
    if (restart_on_progress) {
        // The progress token needs an object to live in, so params of another type are replaced.
        // The token equals the request id, which is how find_watcher leads progress back to this
        // call.
        if (!params.is_object()) {
            params = Json::object();
        }
        params["_meta"]["progressToken"] = id.to_json();
        watcher = std::make_shared<Watcher>();
        watcher->slot = slot;
        // Registered before the request is queued, so that even the earliest progress finds its
        // watcher.
        std::unique_lock lock(watchers_mutex_);
        watchers_.emplace_back(id, watcher);
    }
    std::optional<PeerReply> reply;
    // A failed push sets the reply at once: the wait is skipped, but the watcher is still removed
    // below.
    if (!queue(ServerMessage{make_request(id, method, std::move(params)), slot})) {
        reply = transport_error("MCP connection closed");
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reply) {
        reply = co_await slot->wait(deadline, cancel);
        // A reply that is already there wins over a cancellation fired at the same time.
        if (reply || (cancel && cancel->fired())) {
            break;
        }
        // Read before the clock is checked, so progress that arrives right at the deadline still
        // counts. With a timeout of 30 s, progress at 20 s moves the deadline to 50 s. A wake with
        // neither progress nor a passed deadline waits again for the time left.
        const bool progressed = watcher && watcher->take_signal();
        if (!progressed && std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        if (progressed) {
            deadline = std::chrono::steady_clock::now() + timeout;
        }
    }
    if (watcher) {
        std::unique_lock lock(watchers_mutex_);
        std::erase_if(watchers_, [&](const auto& entry) { return entry.second == watcher; });
    }
    if (reply) {
        co_return *reply;
    }
    const bool cancelled = cancel && cancel->fired();
    const std::string reason = cancelled ? "cancelled" : "request timed out";
    // The peer is told to stop, for a timeout as well as a cancellation. The new slot has no
    // waiter; it is there because the sending side fulfils the slot of every notification it
    // handles.
    Json cancellation{{"requestId", id.to_json()}, {"reason", reason}};
    // The cancellation also removes the request from the loop's pending table.
    (void)queue(ServerMessage{make_notification("notifications/cancelled", std::move(cancellation)),
                              std::make_shared<ReplySlot>()});
    // A timeout has the same kind as a cancellation; the reason text tells them apart.
    co_return PeerReply{PeerReply::Kind::cancelled, Json(), reason};
}

// Waits for the outcome of the write, not for an answer from the peer: a written notification
// yields a result holding an empty object.
application::Task<PeerReply> PeerHandle::notify(std::string method, Json params) {
    auto slot = std::make_shared<ReplySlot>();
    if (!queue(ServerMessage{make_notification(method, std::move(params)), slot})) {
        co_return transport_error("MCP connection closed");
    }
    // The send itself gives up after 2 s; this wait only guards against a loop
    // that is gone.
    auto reply =
        co_await slot->wait(std::chrono::steady_clock::now() + notification_wait_limit, {});
    // No outcome within the limit is reported as a closed connection.
    co_return reply ? *reply : transport_error("MCP connection closed");
}

void PeerHandle::set_server_message_listener(std::function<void()> listener) {
    std::lock_guard lock(client_mutex_);
    listener_ = std::move(listener);
}

// False when the queue is full or the loop is gone; the message is dropped then.
bool PeerHandle::queue(ServerMessage message) {
    // Pushed before the listener is called, so a loop that pops one message per call finds it
    // there.
    if (server_messages_.try_push(std::move(message)) !=
        BoundedQueue<ServerMessage>::Push::pushed) {
        return false;
    }
    std::function<void()> listener;
    {
        // Copied under the lock but called outside it, since the listener takes the service loop's
        // mutex and client_mutex_ should not be held meanwhile.
        std::lock_guard lock(client_mutex_);
        listener = listener_;
    }
    if (listener) {
        listener();
    }
    return true;
}

std::shared_ptr<Subscription> PeerHandle::open_subscription(std::optional<Json> id,
                                                            SubscriptionFilter filter) {
    auto subscription = std::make_shared<Subscription>();
    subscription->id = std::move(id);
    subscription->filter = std::move(filter);
    std::unique_lock lock(subscriptions_mutex_);
    subscriptions_.push_back(subscription);
    return subscription;
}

void PeerHandle::close_subscription(const std::shared_ptr<Subscription>& subscription) {
    // Closed before removal, so a holder from an earlier lookup meets a closed queue. Removing a
    // subscription that is no longer listed changes nothing.
    subscription->notifications->close();
    std::unique_lock lock(subscriptions_mutex_);
    std::erase(subscriptions_, subscription);
}

// Returns a snapshot: later opens and closes do not alter it, and its entries stay alive while it
// is held.
std::vector<std::shared_ptr<Subscription>> PeerHandle::subscriptions() const {
    std::shared_lock lock(subscriptions_mutex_);
    return subscriptions_;
}

std::shared_ptr<Subscription> PeerHandle::find_subscription(const Json& id) const {
    std::shared_lock lock(subscriptions_mutex_);
    for (const auto& subscription : subscriptions_) {
        // A subscription opened without an id is never matched; with duplicate ids the one opened
        // first is found.
        if (subscription->id && *subscription->id == id) {
            return subscription;
        }
    }
    return nullptr;
}

// The shared pointer keeps the watcher usable after request() has dropped its entry; a late signal
// then wakes a slot on which that request no longer waits.
std::shared_ptr<PeerHandle::Watcher> PeerHandle::find_watcher(const RequestId& token) const {
    std::shared_lock lock(watchers_mutex_);
    for (const auto& [id, watcher] : watchers_) {
        if (id == token) {
            return watcher;
        }
    }
    return nullptr;
}

}  // namespace kelvanor::mcp
