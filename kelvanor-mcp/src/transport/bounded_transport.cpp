/*
 * Sends messages as newline-ended JSON through one writer and tracks which client requests are
 * still unanswered. The shared state has its own mutex, apart from the writer's, so marking the
 * connection closed never waits for a slow write. A failed send_message marks it closed, and from
 * then on send_message refuses new messages before touching the writer.
 */
#include "kelvanor-mcp/transport/bounded_transport.hpp"

#include "kelvanor-mcp/transport/client_messages.hpp"

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {

// Clears the flag before taking the mutex; set_close_listener tests it under that mutex, so a
// racing listener is either found here or run by its setter. Taking the listener out means a
// second call does not run it again.
void TransportShared::mark_closed() {
    open_.store(false, std::memory_order_release);
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = std::move(close_listener_);
        close_listener_ = nullptr;
    }
    // Runs without the mutex, so the listener may call back into this object.
    if (listener) {
        listener();
    }
}

void TransportShared::finish_request(const RequestId& id) {
    std::lock_guard lock(mutex_);
    in_flight_.erase(id);
}

TransportShared::Admission TransportShared::admit_request(const RequestId& id) {
    std::lock_guard lock(mutex_);
    // Tested before the limit, so a repeated id is reported as a duplicate even when the set is
    // full.
    if (in_flight_.contains(id)) {
        return Admission::duplicate;
    }
    if (in_flight_.size() >= max_requests_in_flight) {
        return Admission::over_capacity;
    }
    in_flight_.insert(id);
    return Admission::admitted;
}

void TransportShared::set_close_listener(std::function<void()> listener) {
    bool closed_already = false;
    {
        std::lock_guard lock(mutex_);
        closed_already = !is_open();
        if (!closed_already) {
            close_listener_ = std::move(listener);
        }
    }
    // After the close the listener runs at once, on the caller's thread, and is not stored.
    if (closed_already && listener) {
        listener();
    }
}

// An error that carries no id yields nothing, so it frees no place.
std::optional<RequestId> answered_id(const McpMessage& message) {
    if (message.kind == MessageKind::response || message.kind == MessageKind::error) {
        return message.id;
    }
    return std::nullopt;
}

BoundedTransport::BoundedTransport(std::unique_ptr<DeadlineWriter> writer)
    : shared_(std::make_shared<TransportShared>()), writer_(std::move(writer)) {}

namespace {

// A line buffer grown past this by one large answer is let go after its write.
constexpr std::size_t kept_line_capacity = 1 << 20;

// The message as one line, written into a buffer kept between messages.
void write_line(std::string& line, const McpMessage& message) {
    // Clearing keeps the capacity, so usual messages need no new allocation.
    line.clear();
    telemetry::json::append_json(line, message.body);
    line.push_back('\n');
}

}  // namespace

std::expected<void, TransportError> BoundedTransport::send_message(const McpMessage& message) {
    if (!shared_->is_open()) {
        return std::unexpected(
            TransportError{TransportErrorKind::invalid_data, "MCP connection closed"});
    }
    // The answered request stops counting against the limit before its line goes out: a
    // client may send its next request the moment it reads the answer, and must find the
    // place free. A failed send closes the transport, so nothing is lost by freeing it early.
    if (auto id = answered_id(message)) {
        shared_->finish_request(*id);
    }
    // One deadline covers both the wait for the writer and the write itself, so time spent
    // queueing shortens the time left for writing.
    const auto give_up = std::chrono::steady_clock::now() + send_limit;
    std::expected<void, TransportError> result;
    std::unique_lock lock(writer_mutex_, std::defer_lock);
    if (!lock.try_lock_until(give_up)) {
        result = std::unexpected(
            TransportError{TransportErrorKind::timed_out, "MCP client stopped reading"});
    } else if (!writer_) {
        result = std::unexpected(
            TransportError{TransportErrorKind::invalid_data, "MCP connection closed"});
    } else {
        write_line(line_, message);
        result = write_line_locked(give_up);
    }
    // Released before mark_closed, so the close listener never runs with the writer mutex held by
    // this thread.
    if (lock.owns_lock()) {
        lock.unlock();
    }
    if (!result) {
        // A failed write may have left part of a line behind, and anything sent after it would run
        // into that fragment.
        shared_->mark_closed();
    }
    return result;
}

// Called with writer_mutex_ held and the writer present.
std::expected<void, TransportError> BoundedTransport::write_line_locked(
    std::chrono::steady_clock::time_point give_up) {
    auto written = writer_->write_all(line_, give_up);
    if (line_.capacity() > kept_line_capacity) {
        // Swapping with an empty string gives the memory back, which clear() would not do.
        std::string().swap(line_);
    }
    if (written) {
        return {};
    }
    if (written.error().kind == WriteFailure::gave_up) {
        return std::unexpected(
            TransportError{TransportErrorKind::timed_out, "MCP client stopped reading"});
    }
    const auto kind = written.error().kind == WriteFailure::stalled ? TransportErrorKind::timed_out
                                                                    : TransportErrorKind::io_error;
    return std::unexpected(TransportError{kind, written.error().text});
}

bool BoundedTransport::write_invalid_request() {
    std::string line(invalid_request_text());
    line.push_back('\n');
    return write_unadmitted(line);
}

// Neither checks the open flag nor marks the connection closed on failure; the caller decides from
// the result. With no deadline of its own, the write is bounded only by the writer's stall limit.
bool BoundedTransport::write_unadmitted(const std::string& line) {
    std::lock_guard lock(writer_mutex_);
    if (!writer_) {
        return false;
    }
    return writer_->write_all(line, std::chrono::steady_clock::time_point::max()).has_value();
}

std::expected<void, TransportError> BoundedTransport::close() {
    // Comes first so that new sends are refused even if the wait below times out. In that case the
    // writer stays in place.
    shared_->mark_closed();
    std::unique_lock lock(writer_mutex_, std::defer_lock);
    if (!lock.try_lock_for(close_limit)) {
        return std::unexpected(
            TransportError{TransportErrorKind::timed_out, "MCP transport close timed out"});
    }
    writer_.reset();
    return {};
}

}  // namespace kelvanor::mcp
