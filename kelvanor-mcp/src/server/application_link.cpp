#include "kelvanor-mcp/server/application_link.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::mcp {
namespace {

using application::ErrorCode;
using Clock = std::chrono::steady_clock;

constexpr std::string_view start_disabled_text =
    "Kelvanor is not running; this connection has automatic startup disabled.";
constexpr std::string_view never_available_text =
    "Kelvanor did not become available after startup. Open Kelvanor and retry.";

ApplicationError unavailable(std::string message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

ApplicationError cancelled() {
    return ApplicationError::make(ErrorCode::cancelled, "cancelled");
}

std::optional<int> connect_once(const McpServer& server) {
    auto fd = platform::connect_local_socket(server.endpoint, application::connect_deadline);
    return fd ? std::optional<int>(*fd) : std::nullopt;
}

using ReplyText = std::expected<application::IpcReplyText, ApplicationError>;

Outcome decoded(const ReplyText& reply) {
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return reply->decode();
}

// The call on a fresh connection, closed afterwards: the program serves one
// request per connection, and none is kept for the next call. A fired signal
// shuts the socket down, which ends a blocking read or write at once.
ReplyText call_on(int fd, const application::EncodedIpcRequest& request,
                  const std::shared_ptr<CancelSignal>& cancel) {
    // The callback shuts down a descriptor of its own, never one that was
    // closed here and may already name something else.
    const int guard = cancel ? ::dup(fd) : -1;
    CancelSignal::Registration registration;
    if (guard >= 0) {
        registration = cancel->on_fire([guard] { ::shutdown(guard, SHUT_RDWR); });
    }
    auto reply = application::ipc_call_on_connection(fd, request);
    registration.reset();
    if (guard >= 0) {
        ::close(guard);
    }
    ::close(fd);
    if (cancel && cancel->fired()) {
        return std::unexpected(cancelled());
    }
    return reply;
}

class PermitHold {
  public:
    explicit PermitHold(StartPermit& permit) : permit_(permit) {}
    ~PermitHold() { permit_.release(); }
    PermitHold(const PermitHold&) = delete;
    PermitHold& operator=(const PermitHold&) = delete;

  private:
    StartPermit& permit_;
};

// Steps 4 to 7 of a call whose first attempt failed: the caller holds the permit.
std::expected<int, ApplicationError> start_and_poll(McpServer& server,
                                                    const std::shared_ptr<CancelSignal>& cancel) {
    if (auto fd = connect_once(server)) {
        return *fd;  // a start queued ahead of us brought the program up
    }
    if (server.last_failed_start &&
        Clock::now() - *server.last_failed_start < server.timing.cool_down) {
        return std::unexpected(unavailable(std::string(never_available_text)));
    }
    if (auto started = platform::start_detached_program(server.application); !started) {
        return std::unexpected(unavailable("Cannot start " + server.application.string() + ": " +
                                           started.error().message));
    }
    for (int attempt = 0; attempt < server.timing.attempts_after_start; ++attempt) {
        if (cancel && cancel->wait_until(Clock::now() + server.timing.wait_before_attempt)) {
            return std::unexpected(cancelled());
        }
        if (!cancel) {
            std::this_thread::sleep_for(server.timing.wait_before_attempt);
        }
        if (auto fd = connect_once(server)) {
            return *fd;
        }
    }
    server.last_failed_start = Clock::now();
    return std::unexpected(unavailable(std::string(never_available_text)));
}

// A connection to the program: the first attempt without a lock, then, when the server may
// start it, the start shared by every concurrent caller.
std::expected<int, ApplicationError> attach_or_start(McpServer& server,
                                                     const std::shared_ptr<CancelSignal>& cancel) {
    if (auto fd = connect_once(server)) {
        return *fd;
    }
    if (!server.auto_start) {
        return std::unexpected(unavailable(std::string(start_disabled_text)));
    }
    if (!server.start_permit.acquire(cancel)) {
        return std::unexpected(cancelled());
    }
    PermitHold hold(server.start_permit);
    return start_and_poll(server, cancel);
}

}  // namespace

bool StartPermit::acquire(const std::shared_ptr<CancelSignal>& cancel) {
    // Registered before the lock is taken and dropped after it is released,
    // since the callback takes the lock too.
    CancelSignal::Registration registration;
    if (cancel) {
        registration = cancel->on_fire([this] {
            std::lock_guard inner(mutex_);
            changed_.notify_all();
        });
    }
    std::unique_lock lock(mutex_);
    const auto ticket = next_ticket_++;
    changed_.wait(lock,
                  [&] { return (serving_ == ticket && !held_) || (cancel && cancel->fired()); });
    if (serving_ == ticket && !held_ && !(cancel && cancel->fired())) {
        held_ = true;
        return true;
    }
    // Leaving the line: a later ticket may be served once ours comes up.
    if (serving_ == ticket) {
        advance_locked();
    } else {
        skipped_.insert(ticket);
    }
    return false;
}

void StartPermit::release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    advance_locked();
}

void StartPermit::advance_locked() {
    ++serving_;
    while (skipped_.erase(serving_) > 0) {
        ++serving_;
    }
    changed_.notify_all();
}

std::optional<std::expected<application::IpcReplyText, ApplicationError>> attach_encoded(
    const McpServer& server, const application::EncodedIpcRequest& request,
    const std::shared_ptr<CancelSignal>& cancel) {
    auto fd = connect_once(server);
    if (!fd) {
        return std::nullopt;
    }
    return call_on(*fd, request, cancel);
}

std::optional<std::expected<application::IpcReplyText, ApplicationError>> attach_only(
    McpServer& server, std::string_view method, application::Json arguments,
    const std::shared_ptr<CancelSignal>& cancel) {
    auto request = application::encode_ipc_request(server.client, method, std::move(arguments));
    if (!request) {
        return ReplyText(std::unexpected(std::move(request.error())));
    }
    return attach_encoded(server, *request, cancel);
}

Outcome start_or_attach_application(McpServer& server, std::string_view method,
                                    application::Json arguments,
                                    const std::shared_ptr<CancelSignal>& cancel) {
    // The request and its id are made before the first attempt, but encoded only once a
    // connection stands: an oversized request still attaches, and starts the program if need
    // be, before it is refused.
    const application::Request request =
        application::new_ipc_request(server.client, method, std::move(arguments));
    auto attached = attach_or_start(server, cancel);
    if (!attached) {
        return std::unexpected(std::move(attached.error()));
    }
    auto encoded = application::encode_ipc_request(request);
    if (!encoded) {
        ::close(*attached);
        return std::unexpected(std::move(encoded.error()));
    }
    return decoded(call_on(*attached, *encoded, cancel));
}

}  // namespace kelvanor::mcp
