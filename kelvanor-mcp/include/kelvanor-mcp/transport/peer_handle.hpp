#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-mcp/transport/bounded_queue.hpp"
#include "kelvanor-mcp/transport/cancel_signal.hpp"
#include "kelvanor-mcp/transport/mcp_message.hpp"

namespace kelvanor::mcp {

inline constexpr std::size_t server_message_queue_capacity = 1024;
inline constexpr std::size_t subscription_queue_capacity = 64;

// How a request of the server to the client ended, or how a notification was written.
struct PeerReply {
    enum class Kind { result, error, transport_error, cancelled } kind = Kind::transport_error;
    Json value;          // the result, or the error object
    std::string reason;  // the transport error's text, or the cancellation's reason
};

// Where the service loop puts the outcome of one server message.
class ReplySlot {
  public:
    void fulfil(PeerReply reply);
    // Wakes a waiter without an outcome (a progress signal for its request).
    void wake() { ready_.notify_all(); }
    // Waits until fulfilled, woken, the deadline passes or the signal fires;
    // the outcome, if there is one yet. The waiter runs on a strand.
    application::Task<std::optional<PeerReply>> wait(std::chrono::steady_clock::time_point deadline,
                                                     const std::shared_ptr<CancelSignal>& cancel);

  private:
    std::optional<PeerReply> taken() const;

    mutable std::mutex mutex_;
    application::Notifier ready_;
    std::optional<PeerReply> reply_;
};

// A server request or notification on its way to the client.
struct ServerMessage {
    McpMessage message;
    std::shared_ptr<ReplySlot> reply;
};

// Tool-list, prompt-list and resource changes a subscription stream asked for.
struct SubscriptionFilter {
    bool tools_list_changed = false;
    bool prompts_list_changed = false;
    bool resources_list_changed = false;
    std::vector<std::string> resource_uris;
};

// A subscription stream the client opened; client notifications that name its
// id are put into its queue without waiting.
struct Subscription {
    std::optional<Json> id;
    SubscriptionFilter filter;
    std::shared_ptr<BoundedQueue<McpMessage>> notifications =
        std::make_shared<BoundedQueue<McpMessage>>(subscription_queue_capacity);
};

// The connection's handle for handlers: what the client said at
// initialisation, requests and notifications to the client, progress watchers
// and subscription streams.
class PeerHandle {
  public:
    PeerHandle();

    // The initialize parameters (requested revision, capabilities, client
    // information): requests speak the revision the client asked for.
    void set_client(Json initialize_params);
    std::optional<Json> client_params() const;

    // Sends a request to the client and waits for its answer, at most
    // `timeout`; with `restart_on_progress` every progress notification for it
    // starts the time-out again. A time-out or a cancellation tells the client
    // with notifications/cancelled.
    application::Task<PeerReply> request(std::string method, Json params,
                                         std::chrono::milliseconds timeout,
                                         bool restart_on_progress,
                                         std::shared_ptr<CancelSignal> cancel);
    // Sends a notification and waits until it is written (or failed).
    application::Task<PeerReply> notify(std::string method, Json params);

    // Opens a subscription stream; its registration order is kept.
    std::shared_ptr<Subscription> open_subscription(std::optional<Json> id,
                                                    SubscriptionFilter filter);
    void close_subscription(const std::shared_ptr<Subscription>& subscription);
    std::vector<std::shared_ptr<Subscription>> subscriptions() const;
    std::shared_ptr<Subscription> find_subscription(const Json& id) const;

    // One-slot progress watchers, by progress token; a signal wakes the
    // requester waiting on its reply slot.
    struct Watcher {
        void signal();
        bool take_signal();

        std::mutex mutex;
        bool pending = false;
        std::shared_ptr<ReplySlot> slot;
    };
    std::shared_ptr<Watcher> find_watcher(const RequestId& token) const;

    // The loop's end of the server-message queue, and how the loop hears of
    // a new entry.
    BoundedQueue<ServerMessage>& server_messages() { return server_messages_; }
    void set_server_message_listener(std::function<void()> listener);

  private:
    bool queue(ServerMessage message);

    mutable std::mutex client_mutex_;
    std::function<void()> listener_;
    std::optional<Json> client_params_;
    std::mutex id_mutex_;
    std::int64_t next_request_id_ = 0;
    BoundedQueue<ServerMessage> server_messages_;
    mutable std::shared_mutex watchers_mutex_;
    std::vector<std::pair<RequestId, std::shared_ptr<Watcher>>> watchers_;
    mutable std::shared_mutex subscriptions_mutex_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

}  // namespace kelvanor::mcp
