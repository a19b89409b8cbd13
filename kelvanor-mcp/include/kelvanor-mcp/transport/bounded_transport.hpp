#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "kelvanor-mcp/transport/deadline_writer.hpp"
#include "kelvanor-mcp/transport/mcp_message.hpp"

namespace kelvanor::mcp {

inline constexpr std::chrono::seconds send_limit{2};
inline constexpr std::chrono::seconds close_limit{2};
inline constexpr std::size_t max_requests_in_flight = 8;

enum class TransportErrorKind { invalid_data, timed_out, io_error };

struct TransportError {
    TransportErrorKind kind = TransportErrorKind::io_error;
    std::string text;
};

// What both halves of the transport share: whether it is open, and the ids of
// the requests the client sent that are not answered yet.
class TransportShared {
  public:
    bool is_open() const { return open_.load(std::memory_order_acquire); }

    // Closes the transport for good and tells the receive side.
    void mark_closed();
    // Removes the id from the unanswered requests; an unknown id changes nothing.
    void finish_request(const RequestId& id);

    enum class Admission { admitted, over_capacity, duplicate };
    // Admits a request when fewer than eight are unanswered and its id is not
    // one of them.
    Admission admit_request(const RequestId& id);

    // Called once, by mark_closed, to wake the receive side.
    void set_close_listener(std::function<void()> listener);

  private:
    std::atomic<bool> open_{true};
    mutable std::mutex mutex_;
    std::set<RequestId> in_flight_;
    std::function<void()> close_listener_;
};

// The server's side of the MCP conversation on standard output: one message at
// a time, each whole and within 2 s. A send that fails or takes longer closes
// the transport; a send on a closed transport writes nothing.
class BoundedTransport {
  public:
    explicit BoundedTransport(std::unique_ptr<DeadlineWriter> writer);

    // "MCP connection closed" on a closed transport (nothing written, the
    // answered id kept); "MCP client stopped reading" after 2 s, counted from
    // the call and including the wait for the writer; any write error as it
    // came. A failure closes the transport. The id the message answers leaves
    // the unanswered set before the line is written, on success and failure
    // alike.
    std::expected<void, TransportError> send_message(const McpMessage& message);

    // The "Invalid request" reply that the line reader writes by itself: no
    // 2 s limit of its own (the writer's stall deadline applies) and it never
    // closes the transport. False when it could not be written.
    bool write_invalid_request();

    // Marks the transport closed, then waits at most 2 s for a write in
    // progress and discards the writer: "MCP transport close timed out" when
    // the writer is not free in time.
    std::expected<void, TransportError> close();

    const std::shared_ptr<TransportShared>& shared() const { return shared_; }

  private:
    bool write_unadmitted(const std::string& line);
    std::expected<void, TransportError> write_line_locked(
        std::chrono::steady_clock::time_point give_up);

    std::shared_ptr<TransportShared> shared_;
    std::timed_mutex writer_mutex_;
    std::unique_ptr<DeadlineWriter> writer_;
    std::string line_;  // the message being written, under writer_mutex_
};

// The id that an outgoing message answers: responses and errors with an id.
std::optional<RequestId> answered_id(const McpMessage& message);

}  // namespace kelvanor::mcp
