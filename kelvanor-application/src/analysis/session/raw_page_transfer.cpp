// The raw road of a worker input transfer: a completed source answers a
// bounded query with one page read from its recording (the samples of a few
// channels over a window of rows, or the events of a time range), sent chunk
// by chunk in fragments, so the worker answers the query without holding the
// source's records.

#include <algorithm>
#include <variant>

#include "input_exchange.hpp"
#include "kelvanor-application/records/analysis/input_acknowledgement.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "telemetry-lib/laps/event_range_projection.hpp"
#include "telemetry-lib/recorded/raw_page_transfer.hpp"

namespace kelvanor::application {
namespace {

namespace worker_records = records::worker;
using input_exchange::exchange_reply;
using input_exchange::fragment_bytes;

constexpr std::uint64_t raw_page_limit = 4'098;

// The chunks of one page: rows of the requested channels, or the events of a
// time range, each ending with its own end mark.
using PageCursor = std::variant<telemetry::RawPageTransfer, telemetry::EventRangeProjection>;

std::vector<telemetry::ChannelName> channel_names(const worker_records::ChannelList& channels) {
    std::vector<telemetry::ChannelName> names;
    names.reserve(channels.size());
    for (const auto& channel : channels) {
        names.emplace_back(channel.system, channel.name);
    }
    return names;
}

template <typename Opened>
std::optional<PageCursor> opened(Opened page) {
    if (!page) {
        return std::nullopt;
    }
    return PageCursor(std::move(*page));
}

// A raw listing is held to small pages; a plot, an export or an aggregate may
// read a larger window of rows; an events query reads its time range.
std::optional<PageCursor> open_kind_page(const telemetry::StorageHandle& storage,
                                         const worker_records::QueryKind& kind) {
    using telemetry::RawPageTransfer;
    if (const auto* raw = std::get_if<worker_records::RawKind>(&kind.value)) {
        return opened(RawPageTransfer::open_raw_page(storage, raw->offset, raw->limit,
                                                     channel_names(raw->channels)));
    }
    if (const auto* plot = std::get_if<worker_records::PlotKind>(&kind.value)) {
        return opened(RawPageTransfer::open_page_projection(storage, plot->offset, plot->count,
                                                            channel_names(plot->channels)));
    }
    if (const auto* exported = std::get_if<worker_records::ExportKind>(&kind.value)) {
        return opened(RawPageTransfer::open_page_projection(
            storage, exported->offset, exported->count, channel_names(exported->channels)));
    }
    if (const auto* aggregate = std::get_if<worker_records::AggregateKind>(&kind.value)) {
        return opened(RawPageTransfer::open_page_projection(
            storage, aggregate->offset, aggregate->count, channel_names(aggregate->channels)));
    }
    if (const auto* events = std::get_if<worker_records::EventsKind>(&kind.value)) {
        return opened(telemetry::EventRangeProjection::create(
            telemetry::TelemetryFile::from_storage(storage), events->start, events->end));
    }
    return std::nullopt;
}

// The completed input's cursor for the query: only a query that reads as one
// of the paged kinds and whose page opens has one; any other query takes the
// recorded road, where the worker answers it (or names what is wrong with it)
// itself.
std::optional<PageCursor> open_raw_pages(const telemetry::StorageHandle& storage,
                                         const Json& query) {
    auto read = worker_records::read_telemetry_query(query);
    if (!read) {
        return std::nullopt;
    }
    return open_kind_page(storage, read->kind);
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next_chunk(
    PageCursor& cursor) {
    return std::visit([](auto& page) { return page.next_chunk(); }, cursor);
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
        auto bytes = next_chunk(*cursor);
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
