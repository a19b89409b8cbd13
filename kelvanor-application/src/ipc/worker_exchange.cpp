/*
 * Runs one request and reply with a worker process while watching for reasons to give up. The
 * exchange runs as a detached coroutine that stores its outcome in a shared race object and
 * notifies; the caller's loop wakes on that or at a fixed period to check cancellation and
 * assistant access. Whichever is seen first ends the round trip, and stopping also cancels both
 * streams.
 */
#include "kelvanor-application/ipc/worker_exchange.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <optional>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {
namespace {

using Result = std::expected<WorkerReply, ApplicationError>;

// Held by shared_ptr from both sides: the detached coroutine may still store its result after
// ipc_round_trip has returned.
struct ExchangeRace {
    Notifier changed;
    std::optional<Result> result;
    asio::cancellation_signal stop;
};

Task<std::expected<void, ApplicationError>> write_request(IpcStream& input,
                                                          const WorkerRequest& request) {
    auto encoded = encode_result_within_limit(to_json(request), worker_request_limit);
    if (!encoded) {
        co_return std::unexpected(std::move(encoded.error()));
    }
    co_return co_await write_ipc_frame_with_deadline(input, *encoded);
}

// Takes the request by value, as it runs detached from the caller that supplied it.
Task<Result> exchange_frames(IpcStream& input, IpcStream& output, WorkerRequest request) {
    if (auto written = co_await write_request(input, request); !written) {
        co_return std::unexpected(std::move(written.error()));
    }
    const auto deadline = worker_reply_deadline(request.operation);
    // Started only after the request is written, so time spent sending does not shorten the
    // worker's time to answer.
    const auto started = std::chrono::steady_clock::now();
    auto body = co_await read_ipc_frame_with_deadline(output, worker_reply_limit, deadline);
    if (!body) {
        co_return std::unexpected(std::move(body.error()));
    }
    auto value = telemetry::json::read_json(*body);
    // The reply's deadline bounds its decoding as well as its bytes.
    if (deadline_passed(started, deadline)) {
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, read_deadline_message, ipc_retry_after_ms));
    }
    if (!value) {
        co_return std::unexpected(ApplicationError::invalid_arguments(value.error().text()));
    }
    co_return WorkerReply{std::move(*value)};
}

}  // namespace

Json to_json(const WorkerRequest& request) {
    Json value = Json::object();
    value["operation"] = request.operation;
    value["source"] = request.source;
    value["context"] = request.context;
    return value;
}

// Names match exactly; any other operation, an unknown one included, gets the longer 90 seconds.
std::chrono::seconds worker_reply_deadline(std::string_view operation) {
    if (operation == "device_download" || operation == "device_catalog" ||
        operation == "cloud_catalog") {
        return std::chrono::seconds(30);
    }
    return std::chrono::seconds(90);
}

Task<Result> ipc_round_trip(WorkerExchange exchange) {
    auto race = std::make_shared<ExchangeRace>();
    asio::co_spawn(
        exchange.worker_input->get_executor(),
        [race, input = exchange.worker_input, output = exchange.worker_output,
         request = std::move(exchange.request)]() mutable -> Task<void> {
            Result result = co_await exchange_frames(*input, *output, std::move(request));
            race->result.emplace(std::move(result));
            race->changed.notify_all();
        },
        asio::bind_cancellation_slot(race->stop.slot(), asio::detached));
    while (true) {
        // Read before the result is tested. A notification that lands between the test and the
        // wait then changes the generation, and the wait can tell that it is behind instead of
        // sleeping through it.
        const auto seen = race->changed.generation();
        // Tested ahead of the stop conditions, so a reply that is already in is returned even if
        // the job was cancelled meanwhile.
        if (race->result) {
            co_return std::move(*race->result);
        }
        std::optional<ApplicationError> stopped;
        if (exchange.token.cancel_state()) {
            stopped = job_cancelled_error();
        } else if (!exchange.exempt_from_access_check && !exchange.tracker->assistant_admitted()) {
            stopped =
                ApplicationError::make(ErrorCode::cancelled, "Assistant access was disabled.");
        }
        if (stopped) {
            race->stop.emit(asio::cancellation_type::all);
            asio::error_code ignored;
            exchange.worker_input->cancel(ignored);
            exchange.worker_output->cancel(ignored);
            co_return std::unexpected(std::move(*stopped));
        }
        // The time limit matters because cancellation and access changes are only polled here: the
        // period bounds how long either goes unnoticed.
        co_await race->changed.wait(seen, std::chrono::steady_clock::now() + worker_watch_period);
    }
}

}  // namespace kelvanor::application
