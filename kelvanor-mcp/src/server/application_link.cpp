#include "kelvanor-mcp/server/application_link.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <asio/this_coro.hpp>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-mcp/transport/mcp_runtime.hpp"
#include "kelvanor-mcp/transport/signal_wait.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::mcp {
namespace {

using application::ErrorCode;
using application::Task;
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

Outcome decoded(const ReplyText& reply) {
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return reply->decode();
}

// A connection attempt waits up to 2 s on a full backlog: blocking work.
Task<std::optional<int>> connect_without_a_worker(const McpServer& server) {
    std::function<std::optional<int>()> attempt = [&server] { return connect_once(server); };
    co_return co_await server.blocking->run(std::move(attempt));
}

// The request and its reply on the connection, awaited on the caller's strand.
Task<ReplyText> exchange(application::IpcStream& stream,
                         const application::EncodedIpcRequest& request) {
    if (auto written = co_await application::write_ipc_frame_with_deadline(stream, request.body);
        !written) {
        co_return std::unexpected(std::move(written.error()));
    }
    auto body = co_await application::read_ipc_frame_with_deadline(
        stream, application::response_frame_limit, request.reply_limit);
    if (!body) {
        co_return std::unexpected(std::move(body.error()));
    }
    co_return application::IpcReplyText{std::move(*body), request.id};
}

// The call on a fresh connection, closed afterwards: the program serves one
// request per connection, and none is kept for the next call. The descriptor
// becomes the stream's, and is closed with it; no thread waits for the reply.
// A fired signal shuts the socket down, which ends the wait at once.
Task<ReplyText> call_on(int fd, const application::EncodedIpcRequest& request,
                        std::shared_ptr<CancelSignal> cancel) {
    // The callback shuts down a descriptor of its own, never one that was
    // closed here and may already name something else.
    const int guard = cancel ? ::dup(fd) : -1;
    CancelSignal::Registration registration;
    if (guard >= 0) {
        registration = cancel->on_fire([guard] { ::shutdown(guard, SHUT_RDWR); });
    }
    application::IpcStream stream(co_await asio::this_coro::executor, fd);
    auto reply = co_await exchange(stream, request);
    registration.reset();
    if (guard >= 0) {
        ::close(guard);
    }
    asio::error_code ignored;
    stream.close(ignored);
    if (cancel && cancel->fired()) {
        co_return std::unexpected(cancelled());
    }
    co_return reply;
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
Task<std::expected<int, ApplicationError>> start_and_poll(McpServer& server,
                                                          std::shared_ptr<CancelSignal> cancel) {
    if (auto fd = co_await connect_without_a_worker(server)) {
        co_return *fd;  // a start queued ahead of us brought the program up
    }
    if (server.last_failed_start &&
        Clock::now() - *server.last_failed_start < server.timing.cool_down) {
        co_return std::unexpected(unavailable(std::string(never_available_text)));
    }
    std::function<std::expected<void, platform::OsError>()> start = [&server] {
        return platform::start_detached_program(server.application);
    };
    auto started = co_await server.blocking->run(std::move(start));
    if (!started) {
        co_return std::unexpected(unavailable("Cannot start " + server.application.string() + ": " +
                                              started.error().message));
    }
    for (int attempt = 0; attempt < server.timing.attempts_after_start; ++attempt) {
        const auto next_attempt = Clock::now() + server.timing.wait_before_attempt;
        if (cancel && co_await wait_for_signal(cancel, next_attempt)) {
            co_return std::unexpected(cancelled());
        }
        if (!cancel) {
            (void)co_await application::sleep_for(server.timing.wait_before_attempt);
        }
        if (auto fd = co_await connect_without_a_worker(server)) {
            co_return *fd;
        }
    }
    server.last_failed_start = Clock::now();
    co_return std::unexpected(unavailable(std::string(never_available_text)));
}

// A connection to the program: the first attempt without a lock, then, when the server may
// start it, the start shared by every concurrent caller.
Task<std::expected<int, ApplicationError>> attach_or_start(McpServer& server,
                                                           std::shared_ptr<CancelSignal> cancel) {
    if (auto fd = co_await connect_without_a_worker(server)) {
        co_return *fd;
    }
    if (!server.auto_start) {
        co_return std::unexpected(unavailable(std::string(start_disabled_text)));
    }
    if (!co_await server.start_permit.acquire(cancel)) {
        co_return std::unexpected(cancelled());
    }
    PermitHold hold(server.start_permit);
    co_return co_await start_and_poll(server, cancel);
}

}  // namespace

Task<bool> StartPermit::acquire(std::shared_ptr<CancelSignal> cancel) {
    CancelSignal::Registration registration;
    if (cancel) {
        registration = cancel->on_fire([this] { changed_.notify_all(); });
    }
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = next_ticket_++;
    }
    while (true) {
        // Read before the check, so a release in between still wakes the wait.
        const auto seen = changed_.generation();
        {
            std::lock_guard lock(mutex_);
            const bool fired = cancel && cancel->fired();
            if (serving_ == ticket && !held_ && !fired) {
                held_ = true;
                co_return true;
            }
            if (fired) {
                // Leaving the line: a later ticket may be served once ours comes up.
                if (serving_ == ticket) {
                    advance_locked();
                } else {
                    skipped_.insert(ticket);
                }
                co_return false;
            }
        }
        (void)co_await changed_.wait(seen, Clock::time_point::max());
    }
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

Task<std::optional<ReplyText>> attach_only(McpServer& server, std::string method,
                                           application::Json arguments,
                                           std::shared_ptr<CancelSignal> cancel) {
    auto request = application::encode_ipc_request(server.client, method, std::move(arguments));
    if (!request) {
        co_return ReplyText(std::unexpected(std::move(request.error())));
    }
    auto fd = co_await connect_without_a_worker(server);
    if (!fd) {
        co_return std::nullopt;
    }
    co_return co_await call_on(*fd, *request, std::move(cancel));
}

Task<ReplyText> start_or_attach_reply(McpServer& server, RequestEncoder encode,
                                      std::shared_ptr<CancelSignal> cancel) {
    // The request is encoded only once a connection stands: an oversized request still
    // attaches, and starts the program if need be, before it is refused.
    auto attached = co_await attach_or_start(server, cancel);
    if (!attached) {
        co_return std::unexpected(std::move(attached.error()));
    }
    auto encoded = encode();
    if (!encoded) {
        ::close(*attached);
        co_return std::unexpected(std::move(encoded.error()));
    }
    co_return co_await call_on(*attached, *encoded, std::move(cancel));
}

Task<Outcome> start_or_attach_application(McpServer& server, std::string method,
                                          application::Json arguments,
                                          std::shared_ptr<CancelSignal> cancel) {
    // The request and its id are made before the first attempt.
    const application::Request request =
        application::new_ipc_request(server.client, method, std::move(arguments));
    RequestEncoder encode = [&request] { return application::encode_ipc_request(request); };
    co_return decoded(co_await start_or_attach_reply(server, std::move(encode), std::move(cancel)));
}

}  // namespace kelvanor::mcp
