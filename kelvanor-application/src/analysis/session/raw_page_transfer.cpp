// The raw road of a worker input transfer: a completed source answers a raw
// query with one page of its samples, sent chunk by chunk in fragments, so
// the worker answers the query without holding the source's records.

#include <algorithm>

#include "input_exchange.hpp"
#include "kelvanor-application/records/analysis/input_acknowledgement.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "telemetry-lib/recorded/raw_page_transfer.hpp"

namespace kelvanor::application {
namespace {

using input_exchange::exchange_reply;
using input_exchange::fragment_bytes;

constexpr std::uint64_t raw_page_limit = 4'098;

// The completed input's cursor for the query: only a raw query that reads as
// one and whose page opens has one; any other query takes the recorded road,
// where the worker answers it (or names what is wrong with it) itself.
std::optional<telemetry::RawPageTransfer> open_raw_pages(const telemetry::StorageHandle& storage,
                                                         const Json& query) {
    auto read = records::worker::read_telemetry_query(query);
    if (!read) {
        return std::nullopt;
    }
    const auto* raw = std::get_if<records::worker::RawKind>(&read->kind.value);
    if (raw == nullptr) {
        return std::nullopt;
    }
    std::vector<telemetry::ChannelName> channels;
    for (const auto& channel : raw->channels) {
        channels.emplace_back(channel.system, channel.name);
    }
    auto page =
        telemetry::RawPageTransfer::open_raw_page(storage, raw->offset, raw->limit, channels);
    if (!page) {
        return std::nullopt;
    }
    return std::move(*page);
}

Json raw_fragment(const SourceSnapshot& source, std::uint64_t page,
                  const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length) {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    Json message = Json::object();
    message["kind"] = "raw_fragment";
    message["source"] = source.id.to_string();
    message["ordinal"] = page;
    message["offset"] = offset;
    message["total"] = bytes.size();
    message["bytes"] =
        std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length));
    return message;
}

Task<std::expected<void, ApplicationError>> send_page(const JobHandles& job, WorkerProcess& worker,
                                                      const SourceSnapshot& source,
                                                      std::uint64_t page,
                                                      const std::vector<std::uint8_t>& bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += fragment_bytes) {
        const std::size_t length = std::min(fragment_bytes, bytes.size() - offset);
        const std::uint64_t expected = offset + length == bytes.size() ? page : page - 1;
        auto reply =
            co_await exchange_reply(job, worker, raw_fragment(source, page, bytes, offset, length));
        if (!reply) {
            co_return std::unexpected(std::move(reply.error()));
        }
        if (auto ack = records::analysis::check_input_ack(*reply, source.id, expected); !ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
    }
    co_return std::expected<void, ApplicationError>{};
}

}  // namespace

Task<std::expected<bool, ApplicationError>> transfer_raw_pages(const JobHandles& job,
                                                               WorkerProcess& worker,
                                                               const SourceSnapshot& source,
                                                               const Json& query) {
    if (!source.completed) {
        co_return false;
    }
    if (auto turn = co_await await_job_turn(job, worker); !turn) {
        co_return std::unexpected(std::move(turn.error()));
    }
    auto cursor = open_raw_pages(*source.completed, query);
    if (!cursor) {
        co_return false;
    }
    for (std::uint64_t page = 1;; ++page) {
        auto bytes = cursor->next_chunk();
        if (!bytes) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, bytes.error()));
        }
        if (!*bytes) {
            break;
        }
        if (page > raw_page_limit || (*bytes)->empty() ||
            (*bytes)->size() > input_exchange::slice_limit_bytes) {
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded, "Raw page transfer exceeded its slice limits."));
        }
        if (auto sent = co_await send_page(job, worker, source, page, **bytes); !sent) {
            co_return std::unexpected(std::move(sent.error()));
        }
    }
    if (auto alive = ensure_job_not_cancelled(job.token); !alive) {
        co_return std::unexpected(std::move(alive.error()));
    }
    co_return true;
}

}  // namespace kelvanor::application
