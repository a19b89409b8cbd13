#include "kelvanor-application/ipc/connection_service.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/this_coro.hpp>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::application {

// The places among the connections one listener serves at once (named outside the file's
// anonymous namespace: the listener's coroutine frame holds it).
struct ConnectionPlaces {
    std::atomic<std::size_t> open{0};
};

namespace {

constexpr std::string_view capabilities_method = "capabilities.list";

// The race between the handler and the client. Both sides report into this
// shared record, which outlives the connection task.
struct HandlerRace {
    Notifier changed;
    bool client_spoke = false;
    bool settled = false;  // the race is over: the stream may be gone
    std::optional<Outcome> outcome;
    asio::cancellation_signal stop_handler;
};

// Whether the client has already sent more after its request, closed its end
// or broken the stream: each ends its interest in the answer. Looks without
// taking anything and without waiting; a stream that is not a socket cannot
// tell and counts as still listening.
bool client_spoke_again(int fd) {
    char byte = 0;
    while (true) {
        const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0) {
            return true;  // a byte, or the end of the stream
        }
        if (errno == EINTR) {
            continue;
        }
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTSOCK;
    }
}

// Waits for the client to write, close or fail. The event loop may report a
// socket ready when the report was meant for one closed just before this one
// took its place, so a report counts only once the socket shows something;
// until then the client is watched again.
void watch_client(IpcStream& stream, std::shared_ptr<HandlerRace> race) {
    stream.async_wait(IpcStream::wait_read, [&stream, race](const asio::error_code& error) {
        // Only the race cancels the wait, once the handler is done.
        if (error == asio::error::operation_aborted || race->settled) {
            return;
        }
        if (!error && !client_spoke_again(stream.native_handle())) {
            watch_client(stream, race);
            return;
        }
        race->client_spoke = true;
        race->changed.notify_all();
    });
}

// Runs the handler while watching the client, and waits for the first of
// the two. Empty when the client wrote, closed or failed first: the handler is
// then cancelled where it stands. The client side waits for the stream to
// become readable rather than reading, so a byte that arrives in the same turn
// as the handler's outcome stays in the stream for the check before writing.
Task<std::optional<Outcome>> race_handler_against_client(
    IpcStream& stream, std::shared_ptr<ApplicationServiceContext> service, Request request) {
    auto race = std::make_shared<HandlerRace>();
    watch_client(stream, race);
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
            race->settled = true;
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

void cancel_undelivered_job(ApplicationServiceContext& service, const std::optional<Uuid>& job,
                            const Uuid& client) {
    if (job) {
        (void)cancel_command_job(*service.command_jobs, *job, client);
    }
}

Task<bool> write_unless_client_spoke(IpcStream& stream, const Response& response) {
    if (client_spoke_again(stream.native_handle())) {
        co_return false;
    }
    auto written = co_await write_ipc_response(stream, response, response_frame_limit);
    co_return written.has_value();
}

// The capability listing is answered whatever the client sent after its request: only a
// handler's work is raced against the client.
Task<void> answer_capabilities(IpcStream& stream, ApplicationServiceContext& service,
                               const OperationRegistry& registry, const Request& request) {
    if (auto admitted = admit_ipc_request(service, request); !admitted) {
        // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
        const Response refusal{std::unexpected(admitted.error()), request.id};
        co_await write_ipc_response(stream, refusal, response_frame_limit);
        co_return;
    }
    const auto& document = registry.capabilities_json();
    if (!document) {
        const Response failure{std::unexpected(document.error()), request.id};
        co_await write_ipc_response(stream, failure, response_frame_limit);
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
    if (request.method == capabilities_method) {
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
    if (!delivered) {
        cancel_undelivered_job(*service, job, client);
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
    if (request->method != capabilities_method && client_spoke_again(stream.native_handle())) {
        co_return;
    }
    co_await answer_request(stream, service, *registry, std::move(*request));
}  // the connection ends with the task

namespace {

// One connection's place, held until its work ends, whatever the reason.
class ConnectionPermit {
  public:
    // None when every place is taken.
    static std::optional<ConnectionPermit> take(const std::shared_ptr<ConnectionPlaces>& places) {
        std::size_t open = places->open.load();
        do {
            if (open >= max_ipc_connections) {
                return std::nullopt;
            }
        } while (!places->open.compare_exchange_weak(open, open + 1));
        return ConnectionPermit(places);
    }
    ConnectionPermit(ConnectionPermit&&) noexcept = default;
    ConnectionPermit& operator=(ConnectionPermit&&) = delete;
    ~ConnectionPermit() {
        if (places_) {
            places_->open.fetch_sub(1);
        }
    }

  private:
    explicit ConnectionPermit(std::shared_ptr<ConnectionPlaces> places)
        : places_(std::move(places)) {}
    std::shared_ptr<ConnectionPlaces> places_;
};

// A connection's task, holding its place until the work ends.
Task<void> holding([[maybe_unused]] ConnectionPermit permit, Task<void> work) {
    co_await std::move(work);
}

// The largest request frame taken whole as its connection is accepted.
constexpr std::size_t arrived_request_look = 16'384;

// The request of a connection, taken at its acceptance when its whole frame has
// already arrived, as it has when the client wrote it right after connecting.
struct ArrivedRequest {
    bool broken = false;              // the taking failed: the connection is dropped
    std::optional<std::string> body;  // absent: nothing was taken
};

// Takes the frame without waiting and without a byte past it. Nothing is taken
// when it is still on its way, larger than one look, or of a length the reader
// refuses: the connection's task then reads it as it comes, within its deadline.
ArrivedRequest take_arrived_request(int fd) {
    std::array<char, arrived_request_look> look;
    const ssize_t seen = ::recv(fd, look.data(), look.size(), MSG_PEEK | MSG_DONTWAIT);
    if (seen < static_cast<ssize_t>(frame_header_size)) {
        return {};
    }
    const std::uint32_t length =
        telemetry::little_endian::load_u32(reinterpret_cast<const std::uint8_t*>(look.data()));
    const std::size_t frame = frame_header_size + length;
    if (length == 0 || length > request_frame_limit || frame > static_cast<std::size_t>(seen)) {
        return {};
    }
    ssize_t taken = -1;
    do {
        taken = ::recv(fd, look.data(), frame, MSG_DONTWAIT);
    } while (taken < 0 && errno == EINTR);
    if (taken != static_cast<ssize_t>(frame)) {
        return {.broken = true, .body = std::nullopt};
    }
    return {.body = std::string(look.data() + frame_header_size, length)};
}

Task<void> answer_on_connection(IpcStream stream,
                                std::shared_ptr<ApplicationServiceContext> service,
                                Request request) {
    co_await answer_request(stream, service, *service->registry, std::move(request));
}

// The rest of an answer that the socket did not take at once.
Task<void> finish_answer(IpcStream stream, std::shared_ptr<ApplicationServiceContext> service,
                         std::string body, std::size_t sent, std::optional<Uuid> job, Uuid client) {
    auto written = co_await write_rest_of_frame(stream, body, sent);
    if (!written) {
        cancel_undelivered_job(*service, job, client);
    }
}

// Whether the answer is on its way: written whole, the connection then closed,
// or handed to a task of its own for what the socket could not take at once.
bool deliver_at_once(int fd, const asio::any_io_executor& executor,
                     const std::shared_ptr<ApplicationServiceContext>& service,
                     const Response& response, const std::optional<Uuid>& job, const Uuid& client,
                     ConnectionPermit& permit) {
    if (client_spoke_again(fd)) {
        return false;
    }
    auto encoded =
        keep_within_limit(encode_response(response, response_frame_limit), response_frame_limit);
    if (!encoded) {
        return false;
    }
    auto sent = send_frame_without_waiting(fd, *encoded);
    if (!sent) {
        return false;
    }
    if (*sent == frame_header_size + encoded->size()) {
        ::close(fd);
    } else {
        asio::co_spawn(
            executor,
            holding(std::move(permit), finish_answer(IpcStream(executor, fd), service,
                                                     std::move(*encoded), *sent, job, client)),
            asio::detached);
    }
    return true;
}

// A published read whose request came whole is answered on the accepting task,
// as answer_request answers it, without a task or an event registration for
// the connection unless its answer has to wait for room in the socket.
void answer_published_read_at_once(int fd, const asio::any_io_executor& executor,
                                   const std::shared_ptr<ApplicationServiceContext>& service,
                                   Request request, ConnectionPermit& permit) {
    const Uuid id = request.id;
    const Uuid client = request.client;
    Outcome outcome = answer_published_read(*service, std::move(request));
    const std::optional<Uuid> job = named_job(outcome);
    const Response response{std::move(outcome), id};
    if (!deliver_at_once(fd, executor, service, response, job, client, permit)) {
        ::close(fd);
        cancel_undelivered_job(*service, job, client);
    }
}

void serve_accepted_connection(int fd, const asio::any_io_executor& executor,
                               const std::shared_ptr<ApplicationServiceContext>& service,
                               ConnectionPermit permit) {
    ArrivedRequest arrived = take_arrived_request(fd);
    if (!arrived.body) {
        if (arrived.broken) {
            ::close(fd);
        } else {
            asio::co_spawn(
                executor,
                holding(std::move(permit),
                        serve_ipc_connection(IpcStream(executor, fd), service, service->registry)),
                asio::detached);
        }
        return;
    }
    auto request = decode_request(*arrived.body);
    // As on the connection's task: an invalid request, or one other than the capability
    // listing followed by more, gets no answer.
    if (!request || (request->method != capabilities_method && client_spoke_again(fd))) {
        ::close(fd);
        return;
    }
    if (is_published_read(*service, *request)) {
        answer_published_read_at_once(fd, executor, service, std::move(*request), permit);
        return;
    }
    asio::co_spawn(executor,
                   holding(std::move(permit), answer_on_connection(IpcStream(executor, fd), service,
                                                                   std::move(*request))),
                   asio::detached);
}

// Takes every connection already waiting on the listener. Accepting on the raw
// descriptor hands out non-blocking sockets without registering each one with
// the event loop twice (once as a socket, once as a stream). The system's text
// when accepting failed (out of descriptors, say): that ends the listener.
std::optional<std::string> accept_waiting_connections(
    int listener_fd, const asio::any_io_executor& executor,
    const std::shared_ptr<ApplicationServiceContext>& service,
    const std::shared_ptr<ConnectionPlaces>& places) {
    while (true) {
        const int fd = ::accept4(listener_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return std::nullopt;
            }
            return std::system_category().message(errno);
        }
        if (!platform::verify_peer_is_current_user(fd)) {
            ::close(fd);  // no frame: the client sees its connection closed
            continue;
        }
        std::optional<ConnectionPermit> permit = ConnectionPermit::take(places);
        if (!permit) {
            ::close(fd);  // every place is taken: closed without a frame
            continue;
        }
        serve_accepted_connection(fd, executor, service, std::move(*permit));
    }
}

}  // namespace

Task<std::string> run_ipc_host(int listener_fd,
                               std::shared_ptr<ApplicationServiceContext> service) {
    const auto executor = co_await asio::this_coro::executor;
    asio::local::stream_protocol::acceptor acceptor(executor);
    asio::error_code error;
    acceptor.assign(asio::local::stream_protocol(), listener_fd, error);
    if (error) {
        co_return error.message();
    }
    const auto places = std::make_shared<ConnectionPlaces>();
    while (true) {
        auto [wait_error] = co_await acceptor.async_wait(
            asio::local::stream_protocol::acceptor::wait_read, use_nothrow);
        if (wait_error) {
            co_return wait_error.message();
        }
        if (auto failed =
                accept_waiting_connections(acceptor.native_handle(), executor, service, places)) {
            co_return *failed;
        }
    }
}

}  // namespace kelvanor::application
