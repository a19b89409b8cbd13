#include "kelvanor-application/ipc/connection_service.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/this_coro.hpp>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"

namespace kelvanor::application {
namespace {

// The race between the handler and the client. Both sides report into this
// shared record, which outlives the connection task.
struct HandlerRace {
    Notifier changed;
    bool client_spoke = false;
    std::optional<Outcome> outcome;
    asio::cancellation_signal stop_handler;
};

// Whether the client has already sent more after its request, closed its end
// or broken the stream: each ends its interest in the answer. Looks without
// taking anything and without waiting; a stream that is not a socket cannot
// tell and counts as still listening.
bool client_spoke_again(IpcStream& stream) {
    char byte = 0;
    while (true) {
        const ssize_t got = ::recv(stream.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0) {
            return true;  // a byte, or the end of the stream
        }
        if (errno == EINTR) {
            continue;
        }
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTSOCK;
    }
}

// Runs the handler while watching the client, and waits for the first of
// the two. Empty when the client wrote, closed or failed first: the handler is
// then cancelled where it stands. The client side waits for the stream to
// become readable rather than reading, so a byte that arrives in the same turn
// as the handler's outcome stays in the stream for the check before writing.
Task<std::optional<Outcome>> race_handler_against_client(
    IpcStream& stream, std::shared_ptr<ApplicationServiceContext> service, Request request) {
    auto race = std::make_shared<HandlerRace>();
    stream.async_wait(IpcStream::wait_read, [race](const asio::error_code& error) {
        // Only this task cancels the wait, once the handler is done.
        if (error != asio::error::operation_aborted) {
            race->client_spoke = true;
            race->changed.notify_all();
        }
    });
    asio::co_spawn(
        stream.get_executor(),
        [race, service, request = std::move(request)]() mutable -> Task<void> {
            Outcome outcome = co_await handle_application_request(*service, std::move(request));
            race->outcome.emplace(std::move(outcome));
            race->changed.notify_all();
        },
        asio::bind_cancellation_slot(race->stop_handler.slot(), asio::detached));
    while (true) {
        const auto seen = race->changed.generation();
        // The client is looked at before the handler on every wake-up.
        if (race->client_spoke) {
            race->stop_handler.emit(asio::cancellation_type::all);
            co_return std::nullopt;
        }
        if (race->outcome) {
            asio::error_code ignored;
            stream.cancel(ignored);  // ends the pending wait
            co_return std::move(*race->outcome);
        }
        co_await race->changed.wait(seen, std::chrono::steady_clock::time_point::max());
    }
}

std::optional<Uuid> named_job(const Outcome& outcome) {
    if (!outcome || !outcome->is_object()) {
        return std::nullopt;
    }
    const auto job = outcome->find("job");
    if (job == outcome->end() || !job->is_string()) {
        return std::nullopt;
    }
    auto id = parse_uuid(job->get_ref<const std::string&>());
    return id ? std::optional<Uuid>(*id) : std::nullopt;
}

Task<bool> write_unless_client_spoke(IpcStream& stream, const Response& response) {
    if (client_spoke_again(stream)) {
        co_return false;
    }
    auto written = co_await write_ipc_response(stream, response, response_frame_limit);
    co_return written.has_value();
}

Task<void> answer_capabilities(IpcStream& stream, ApplicationServiceContext& service,
                               const OperationRegistry& registry, const Request& request) {
    if (auto admitted = admit_ipc_request(service, request); !admitted) {
        // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
        const Response refusal{std::unexpected(admitted.error()), request.id};
        co_await write_unless_client_spoke(stream, refusal);
        co_return;
    }
    const auto& document = registry.capabilities_json();
    if (!document) {
        const Response failure{std::unexpected(document.error()), request.id};
        co_await write_unless_client_spoke(stream, failure);
        co_return;
    }
    if (client_spoke_again(stream)) {
        co_return;
    }
    const std::string prefix = raw_success_prefix(request.id);
    const std::uint64_t total = prefix.size() + document->size() + raw_success_suffix.size();
    if (total > response_frame_limit) {
        co_return;  // nothing is written; closing tells the client
    }
    // The outcome of the write is not looked at: the connection ends either way.
    co_await write_ipc_frame_parts(stream, static_cast<std::uint32_t>(total), prefix, *document,
                                   raw_success_suffix);
}

Task<void> answer_request(IpcStream& stream, std::shared_ptr<ApplicationServiceContext> service,
                          const OperationRegistry& registry, Request request) {
    if (request.method == "capabilities.list") {
        co_await answer_capabilities(stream, *service, registry, request);
        co_return;
    }
    const Uuid id = request.id;
    const Uuid client = request.client;
    std::optional<Outcome> raced;
    if (is_published_read(*service, request)) {
        // Answered on this task without a wait the client could cut short;
        // a client that spoke meanwhile is still found before the writing.
        Outcome outcome = co_await handle_application_request(*service, std::move(request));
        raced.emplace(std::move(outcome));
    } else {
        raced = co_await race_handler_against_client(stream, service, std::move(request));
    }
    if (!raced) {
        co_return;  // the client lost interest; the handler's work is dropped
    }
    const std::optional<Uuid> job = named_job(*raced);
    const Response response{std::move(*raced), id};
    // A client that spoke after the handler finished, but before its answer
    // went out, gets none: an answer not delivered, like one that fails below.
    const bool delivered = co_await write_unless_client_spoke(stream, response);
    if (!delivered && job) {
        (void)cancel_command_job(*service->command_jobs, *job, client);
    }
}

}  // namespace

Task<void> serve_ipc_connection(IpcStream stream,
                                std::shared_ptr<ApplicationServiceContext> service,
                                std::shared_ptr<const OperationRegistry> registry) {
    auto request = co_await read_request_frame(stream, request_deadline);
    if (!request) {
        co_return;  // late, oversized or invalid: no answer
    }
    // Only one request is served per connection: anything after it, even in
    // the same write, ends the client's interest before any work starts.
    if (client_spoke_again(stream)) {
        co_return;
    }
    co_await answer_request(stream, service, *registry, std::move(*request));
}  // the connection ends with the task

namespace {

constexpr std::chrono::milliseconds accept_retry_pause{10};

// Takes every connection already waiting on the listener. Accepting on the raw
// descriptor hands out non-blocking sockets without registering each one with
// the event loop twice (once as a socket, once as a stream). False when
// accepting failed with connections perhaps still waiting (out of descriptors,
// say): the listener then gives no new readiness for them.
bool accept_waiting_connections(int listener_fd, const asio::any_io_executor& executor,
                                const std::shared_ptr<ApplicationServiceContext>& service) {
    while (true) {
        const int fd = ::accept4(listener_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (!platform::verify_peer_is_current_user(fd)) {
            ::close(fd);  // no frame: the client sees its connection closed
            continue;
        }
        asio::co_spawn(executor,
                       serve_ipc_connection(IpcStream(executor, fd), service, service->registry),
                       asio::detached);
    }
}

}  // namespace

Task<void> run_ipc_host(int listener_fd, std::shared_ptr<ApplicationServiceContext> service) {
    const auto executor = co_await asio::this_coro::executor;
    asio::local::stream_protocol::acceptor acceptor(executor);
    asio::error_code error;
    acceptor.assign(asio::local::stream_protocol(), listener_fd, error);
    if (error) {
        co_return;
    }
    while (true) {
        auto [wait_error] = co_await acceptor.async_wait(
            asio::local::stream_protocol::acceptor::wait_read, use_nothrow);
        if (wait_error) {
            if (wait_error == asio::error::operation_aborted ||
                wait_error == asio::error::bad_descriptor) {
                co_return;
            }
            continue;
        }
        while (!accept_waiting_connections(acceptor.native_handle(), executor, service)) {
            if (!co_await sleep_for(accept_retry_pause)) {
                co_return;
            }
        }
    }
}

}  // namespace kelvanor::application
