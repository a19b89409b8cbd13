#include "kelvanor-mcp/transport/peer_handle.hpp"

#include <algorithm>

namespace kelvanor::mcp {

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

std::optional<PeerReply> ReplySlot::wait_until(std::chrono::steady_clock::time_point deadline,
                                               const std::shared_ptr<CancelSignal>& cancel) {
    CancelSignal::Registration registration;
    if (cancel) {
        // The callback takes the lock so its notification cannot slip in
        // between the waiter's check and its wait.
        registration = cancel->on_fire([this] {
            std::lock_guard lock(mutex_);
            ready_.notify_all();
        });
    }
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [&] { return reply_ || (cancel && cancel->fired()); });
    return reply_;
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

PeerReply PeerHandle::request(std::string_view method, Json params,
                              std::chrono::milliseconds timeout, bool restart_on_progress,
                              const std::shared_ptr<CancelSignal>& cancel) {
    RequestId id;
    {
        std::lock_guard lock(id_mutex_);
        id = RequestId{next_request_id_++};
    }
    std::shared_ptr<Watcher> watcher;
    if (restart_on_progress) {
        if (!params.is_object()) {
            params = Json::object();
        }
        params["_meta"]["progressToken"] = id.to_json();
        watcher = std::make_shared<Watcher>();
        std::unique_lock lock(watchers_mutex_);
        watchers_.emplace_back(id, watcher);
    }
    auto slot = std::make_shared<ReplySlot>();
    std::optional<PeerReply> reply;
    if (!queue(ServerMessage{make_request(id, method, std::move(params)), slot})) {
        reply = transport_error("MCP connection closed");
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reply) {
        reply = slot->wait_until(deadline, cancel);
        if (reply || (cancel && cancel->fired())) {
            break;
        }
        bool progressed = false;
        if (watcher) {
            std::lock_guard lock(watcher->mutex);
            progressed = std::exchange(watcher->pending, false);
        }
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
        return *reply;
    }
    const bool cancelled = cancel && cancel->fired();
    const std::string reason = cancelled ? "cancelled" : "request timed out";
    Json cancellation{{"requestId", id.to_json()}, {"reason", reason}};
    // The cancellation also removes the request from the loop's pending table.
    (void)queue(ServerMessage{make_notification("notifications/cancelled", std::move(cancellation)),
                              std::make_shared<ReplySlot>()});
    return PeerReply{PeerReply::Kind::cancelled, Json(), reason};
}

PeerReply PeerHandle::notify(std::string_view method, Json params) {
    auto slot = std::make_shared<ReplySlot>();
    if (!queue(ServerMessage{make_notification(method, std::move(params)), slot})) {
        return transport_error("MCP connection closed");
    }
    // The send itself gives up after 2 s; this wait only guards against a loop
    // that is gone.
    auto reply = slot->wait_until(std::chrono::steady_clock::now() + notification_wait_limit, {});
    return reply ? *reply : transport_error("MCP connection closed");
}

void PeerHandle::set_server_message_listener(std::function<void()> listener) {
    std::lock_guard lock(client_mutex_);
    listener_ = std::move(listener);
}

// False when the queue is full or the loop is gone; the message is dropped then.
bool PeerHandle::queue(ServerMessage message) {
    if (server_messages_.try_push(std::move(message)) !=
        BoundedQueue<ServerMessage>::Push::pushed) {
        return false;
    }
    std::function<void()> listener;
    {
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
    subscription->notifications->close();
    std::unique_lock lock(subscriptions_mutex_);
    std::erase(subscriptions_, subscription);
}

std::vector<std::shared_ptr<Subscription>> PeerHandle::subscriptions() const {
    std::shared_lock lock(subscriptions_mutex_);
    return subscriptions_;
}

std::shared_ptr<Subscription> PeerHandle::find_subscription(const Json& id) const {
    std::shared_lock lock(subscriptions_mutex_);
    for (const auto& subscription : subscriptions_) {
        if (subscription->id && *subscription->id == id) {
            return subscription;
        }
    }
    return nullptr;
}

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
