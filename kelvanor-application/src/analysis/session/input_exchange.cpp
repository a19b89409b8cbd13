#include "input_exchange.hpp"

#include <asio/post.hpp>

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::input_exchange {

Task<std::expected<Json, ApplicationError>> exchange_reply(
    const JobHandles& job, WorkerProcess& worker, Json message,
    std::vector<std::span<const std::uint8_t>> binary_body) {
    // Built apart: g++ 12 mishandles a braced initializer inside a co_await.
    AnalysisRequest request{.operation = "__input", .source = "", .context = std::move(message)};
    auto reply =
        co_await worker_round_trip(job, worker, std::move(request), std::move(binary_body));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    if (reply->error) {
        co_return std::unexpected(std::move(*reply->error));
    }
    co_return std::move(reply->value).value_or(Json(nullptr));
}

Task<std::expected<InputAck, ApplicationError>> exchange(
    const JobHandles& job, WorkerProcess& worker, Json message,
    std::vector<std::span<const std::uint8_t>> binary_body) {
    auto reply = co_await exchange_reply(job, worker, std::move(message), std::move(binary_body));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    auto ack = read_value<Record<InputAck>>(std::move(*reply));
    if (!ack) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::worker_failed, ack.error()));
    }
    co_return std::move(*ack);
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Task<void> yield_to_runtime() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

}  // namespace kelvanor::application::input_exchange
