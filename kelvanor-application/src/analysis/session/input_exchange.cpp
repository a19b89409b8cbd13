/*
 * Carries input messages to the worker one at a time and turns its replies into values,
 * acknowledgements or errors. Each message travels as the context of an `__input` request;
 * exchange_reply gives back the unread value, exchange reads it as an InputAck, and send_record
 * uses exchange to pass a payload on in pieces. No progress is kept between calls: the position in
 * a record lives in send_record's loop alone.
 */
#include "input_exchange.hpp"

#include <algorithm>
#include <asio/post.hpp>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/input_message.hpp"

namespace kelvanor::application::input_exchange {
namespace {

// Members in the order of the input message, "kind" first.
Json fragment_message(const RecordToSend& record, std::size_t offset, std::size_t length) {
    // The caller keeps offset + length within the payload, since subspan does not check it.
    const auto bytes = record.payload.subspan(offset, length);
    Json message = Json::object();
    message["kind"] = "fragment";
    message["source"] = record.source.to_string();
    message["ordinal"] = record.ordinal;
    message["decision"] = write_value<UnitEnum<InputDecision>>(record.decision);
    message["native_revision"] =
        record.native_revision ? Json(*record.native_revision) : Json(nullptr);
    message["offset"] = offset;
    message["total"] = record.payload.size();
    message["bytes"] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return message;
}

}  // namespace

Task<std::expected<Json, ApplicationError>> exchange_reply(const JobHandles& job,
                                                           WorkerProcess& worker, Json message) {
    // Built apart: g++ 12 mishandles a braced initializer inside a co_await.
    AnalysisRequest request{.operation = "__input", .source = "", .context = std::move(message)};
    auto reply = co_await worker_round_trip(job, worker, std::move(request));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    // Here the round trip itself worked and the worker answered with an error of its own; both
    // failures reach the caller the same way.
    if (reply->error) {
        co_return std::unexpected(std::move(*reply->error));
    }
    co_return std::move(reply->value).value_or(Json(nullptr));
}

Task<std::expected<InputAck, ApplicationError>> exchange(const JobHandles& job,
                                                         WorkerProcess& worker, Json message) {
    auto reply = co_await exchange_reply(job, worker, std::move(message));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    auto ack = read_value<Record<InputAck>>(std::move(*reply));
    if (!ack) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::worker_failed, ack.error()));
    }
    co_return std::move(*ack);
}

Task<std::expected<std::optional<InputAck>, ApplicationError>> send_record(
    const JobHandles& job, WorkerProcess& worker, const RecordToSend& record,
    std::uint64_t previous) {
    const std::size_t total = record.payload.size();
    // The `offset == 0` test lets an empty payload through once, with length 0 and `last` true. A
    // payload of 150,000 bytes goes out at offsets 0, 65,536 and 131,072, the last piece being
    // 18,928 bytes long.
    for (std::size_t offset = 0; offset == 0 || offset < total; offset += fragment_bytes) {
        const std::size_t length = std::min(fragment_bytes, total - offset);
        const bool last = offset + length == total;
        auto ack = co_await exchange(job, worker, fragment_message(record, offset, length));
        if (!ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
        // For ordinal 8 after previous 7, three fragments must be acknowledged with 7, 7 and 8.
        if (ack->source != record.source || ack->through != (last ? record.ordinal : previous)) {
            co_return std::nullopt;
        }
        if (last) {
            co_return std::move(*ack);
        }
    }
    co_return std::nullopt;  // not reached: the loop sends at least the last fragment
}

Task<void> yield_to_runtime() {
    // Posting puts the rest of this coroutine behind the handlers already queued on its executor.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

}  // namespace kelvanor::application::input_exchange
