#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-mcp/transport/bounded_transport.hpp"
#include "kelvanor-mcp/transport/mcp_runtime.hpp"
#include "kelvanor-mcp/transport/peer_handle.hpp"
#include "kelvanor-mcp/transport/request_handler.hpp"

namespace kelvanor::mcp {

enum class EndReason { InputClosed, Cancelled, SendTaskFailed };

inline constexpr std::size_t response_queue_capacity = 64;
inline constexpr std::chrono::seconds input_end_drain_limit{5};
inline constexpr std::chrono::seconds cancel_drain_limit{2};

// Runs the MCP connection after the initialisation handshake until it ends.
// It is the only reader of the receive side. The loop is one task of the
// runtime; each client request runs in a task of its own on the runtime's
// workers, which also writes its answer; a request that finds no message
// queued or being handled before it gets its task from the reading thread,
// which never waits on a handler and so keeps reading cancellations. Answers
// and server messages are written on the runtime's blocking pool by tasks of
// their own, so a slow client stalls only those, never the loop.
// A cancellation fires the request's signal and its answer is dropped. When
// the input ends or the owner cancels, the answers that are ready within 5 s
// (2 s after a cancellation) are written, then the transport is closed.
class ServiceLoop : public std::enable_shared_from_this<ServiceLoop> {
  public:
    static std::shared_ptr<ServiceLoop> create(std::shared_ptr<BoundedTransport> transport,
                                               std::shared_ptr<RequestHandler> handler,
                                               std::shared_ptr<PeerHandle> peer,
                                               std::shared_ptr<CancelSignal> owner_cancel,
                                               McpRuntime& runtime);

    // The receive side's events.
    void incoming(McpMessage message);
    void input_ended();

    // Runs until the connection ends; started once, on a strand of the runtime.
    Task<EndReason> run();

  private:
    ServiceLoop() = default;

    struct Incoming {
        McpMessage message;
    };
    enum class Source { input, server_messages, server_sends, cancel };
    // How a server message's send task ended.
    struct SendDone {
        bool abnormal = false;                      // it ended without a result
        std::optional<RequestId> unsent_request{};  // a server request whose write failed
    };
    struct Event {
        Source source = Source::input;
        std::optional<Incoming> incoming{};
        SendDone send_done{};
    };

    Task<Event> next_event();
    bool source_ready(Source source) const;
    Event take(Source source);

    void handle_incoming(Incoming incoming);
    void handle_request(McpMessage request);
    static Task<void> request_task(std::shared_ptr<ServiceLoop> self, McpMessage request,
                                   RequestContext context);
    Task<void> finish_request_task(std::optional<McpMessage> answer);
    void handle_notification(McpMessage notification);
    static Task<void> notification_task(std::shared_ptr<ServiceLoop> self, McpMessage notification,
                                        NotificationContext context);
    void deliver_to_subscription(const std::shared_ptr<Subscription>& subscription,
                                 McpMessage notification);
    void handle_peer_answer(const McpMessage& answer);
    void handle_server_message(ServerMessage message);

    Task<void> answer_request(McpMessage answer);
    void end_request_task();
    std::shared_ptr<CancelSignal> take_cancellation(const RequestId& id);
    void start_server_send(ServerMessage message, bool is_request);
    static Task<void> server_send_task(std::shared_ptr<ServiceLoop> self, ServerMessage message,
                                       bool is_request);
    std::optional<McpMessage> take_answer_to_write(McpMessage answer);
    // The transport's write, on the blocking pool.
    Task<std::expected<void, TransportError>> write(const McpMessage& message);
    // Waits until `ready` holds (checked under mutex_) or the deadline passes; false then.
    Task<bool> wait_until(std::chrono::steady_clock::time_point deadline,
                          std::function<bool()> ready);
    Task<void> drain(std::chrono::steady_clock::time_point deadline);
    void wake_drain_locked();

    std::shared_ptr<BoundedTransport> transport_;
    std::shared_ptr<RequestHandler> handler_;
    std::shared_ptr<PeerHandle> peer_;
    std::shared_ptr<CancelSignal> loop_cancel_;
    McpRuntime* runtime_ = nullptr;
    CancelSignal::Registration cancel_registration_;

    // Shared with the tasks, under mutex_.
    mutable std::mutex mutex_;
    application::Notifier changed_;  // told of every change the loop or the drain waits for
    std::deque<Incoming> input_;
    bool handling_ = false;  // the loop has taken a message of input_ and not yet handled it
    bool input_ended_ = false;
    std::deque<McpMessage> responses_;  // answers made once the loop winds down
    std::size_t request_tasks_ = 0;     // running request tasks
    bool reading_responses_ = true;     // false once the loop has finished
    bool running_ = true;
    std::size_t server_messages_waiting_ = 0;
    std::size_t response_sends_ = 0;
    std::deque<SendDone> server_sends_done_;
    std::size_t server_sends_ = 0;
    bool cancelled_ = false;

    // The signals of the requests in progress, shared with the request tasks
    // that write their own answers.
    std::mutex cancellations_mutex_;
    std::map<RequestId, std::shared_ptr<CancelSignal>> request_cancellations_;
    // The loop's own, touched only by its thread.
    std::map<RequestId, std::shared_ptr<ReplySlot>> pending_server_requests_;
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace kelvanor::mcp
