// The raw road of a worker input transfer: a completed source answers a
// bounded query with one page read from its recording (the samples of a few
// channels over a window of rows, or the events of a time range), sent chunk
// by chunk in fragments, so the worker answers the query without holding the
// source's records.

#include <algorithm>
#include <variant>

#include "completed_input_sending.hpp"
#include "input_exchange.hpp"
#include "kelvanor-application/records/analysis/input_acknowledgement.hpp"

namespace kelvanor::application {
namespace {

using input_exchange::exchange_reply;
using input_exchange::fragment_bytes;

constexpr std::uint64_t raw_page_limit = 4'098;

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
        if (auto ack = records::analysis::check_input_ack(std::move(*reply), source.id, expected);
            !ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
    }
    co_return std::expected<void, ApplicationError>{};
}

}  // namespace

Task<std::expected<void, ApplicationError>> send_raw_pages(const JobHandles& job,
                                                           WorkerProcess& worker,
                                                           const SourceSnapshot& source,
                                                           RecordedPageJob& cursor) {
    for (std::uint64_t page = 1;; ++page) {
        if (auto turn = co_await await_job_turn(job, worker); !turn) {
            co_return std::unexpected(std::move(turn.error()));
        }
        auto bytes = next_page_chunk(cursor);
        if (!bytes) {
            co_return std::unexpected(std::move(bytes.error()));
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
    co_return ensure_job_not_cancelled(job.token);
}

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
    // A query the recording has no page job for takes the recorded road,
    // where the worker answers it (or names what is wrong with it) itself.
    auto job_of_query = query_recorded_source(*source.completed, query);
    if (!job_of_query) {
        co_return std::unexpected(std::move(job_of_query.error()));
    }
    if (!*job_of_query) {
        co_return false;
    }
    if (auto sent = co_await send_raw_pages(job, worker, source, **job_of_query); !sent) {
        co_return std::unexpected(std::move(sent.error()));
    }
    co_return true;
}

}  // namespace kelvanor::application
