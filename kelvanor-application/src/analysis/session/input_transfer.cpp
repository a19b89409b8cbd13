#include <algorithm>

#include "completed_input_sending.hpp"
#include "input_exchange.hpp"
#include "kelvanor-application/analysis/job_execution.hpp"
#include "kelvanor-application/records/worker/binary_fragments.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {
namespace {

using input_exchange::bytes_of;
using input_exchange::exchange;
using input_exchange::fragment_bytes;

ApplicationError unavailable(std::string_view message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

ApplicationError different_boundary() {
    return ApplicationError::make(ErrorCode::worker_failed,
                                  "Recorded transfer acknowledged a different boundary.");
}

Json begin_message(const SourceSnapshot& source) {
    Json message = Json::object();
    message["kind"] = "begin";
    message["source"] = source.id.to_string();
    message["header"] = source.header;
    message["through"] = source.through;
    message["context_revision"] =
        source.context_revision ? Json(*source.context_revision) : Json(nullptr);
    return message;
}

// The fragments of one record, in one binary frame body.
std::string fragment_frame(const SourceSnapshot& source, std::uint64_t ordinal,
                           const std::vector<std::uint8_t>& record) {
    std::string body;
    for (std::size_t offset = 0; offset == 0 || offset < record.size(); offset += fragment_bytes) {
        const std::size_t length = std::min(fragment_bytes, record.size() - offset);
        const auto first = record.begin() + static_cast<std::ptrdiff_t>(offset);
        records::worker::write_binary_fragment(
            body, {.source = source.id,
                   .ordinal = ordinal,
                   .decision = InputDecision::accepted,
                   .native_revision = source.native_revision,
                   .offset = offset,
                   .total = record.size(),
                   .bytes = std::vector<std::uint8_t>(
                       first, first + static_cast<std::ptrdiff_t>(length))});
    }
    return body;
}

// The recording as the snapshot fixed it, or only its projected channels.
std::expected<telemetry::RecordedSnapshot, ApplicationError> open_completed(
    const SourceSnapshot& source) {
    auto snapshot = source.projection
                        ? telemetry::RecordedSnapshot::project(*source.completed, source.id.bytes,
                                                               *source.projection)
                        : telemetry::RecordedSnapshot::capture(*source.completed, source.id.bytes);
    if (!snapshot) {
        return std::unexpected(unavailable(snapshot.error()));
    }
    return std::move(*snapshot);
}

// The rows of a source the worker holds nothing of, as column blocks read
// straight into its storage; the acknowledged `through` afterwards (0 for a
// projection, whose rows go as chunks).
Task<std::expected<std::uint64_t, ApplicationError>> transfer_columns(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    const telemetry::RecordedSnapshot& snapshot) {
    if (snapshot.projected()) {
        co_return 0;
    }
    // Holds the columns the blocks point into until the worker has read them.
    const telemetry::TelemetryFileState state = source.completed->read().state();
    const auto blocks =
        records::worker::column_blocks_of(state, source.id, snapshot.header().revision);
    std::uint64_t through = 0;
    for (const auto& block : blocks) {
        const auto head = records::worker::write_column_block_head(block.head);
        std::vector<std::span<const std::uint8_t>> body = {std::span(head), block.bytes};
        auto ack = co_await exchange(job, worker, nullptr, std::move(body));
        if (!ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
        through = ack->through;
    }
    co_return through;
}

}  // namespace

Task<std::expected<std::uint64_t, ApplicationError>> send_completed_records(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    telemetry::RecordedSnapshot& snapshot, std::uint64_t held) {
    if (auto sought = snapshot.seek(held); !sought) {
        co_return std::unexpected(unavailable(sought.error()));
    }
    for (std::uint64_t ordinal = held + 1; ordinal <= source.through; ++ordinal) {
        if (auto turn = co_await await_job_turn(job, worker); !turn) {
            co_return std::unexpected(std::move(turn.error()));
        }
        auto chunk = snapshot.next_chunk();
        if (!chunk) {
            co_return std::unexpected(unavailable(chunk.error()));
        }
        if (!*chunk) {
            co_return std::unexpected(
                unavailable("Completed input ended before its published boundary."));
        }
        if ((*chunk)->empty() || (*chunk)->size() > input_exchange::slice_limit_bytes) {
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded, "Recorded transfer exceeds one MiB per slice."));
        }
        const std::string frame = fragment_frame(source, ordinal, **chunk);
        std::vector<std::span<const std::uint8_t>> body = {bytes_of(frame)};
        auto ack = co_await exchange(job, worker, nullptr, std::move(body));
        if (!ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
        // The record's fragments go in one frame, so its acknowledgement is
        // the one after its last fragment.
        if (ack->source != source.id || ack->through != ordinal ||
            ack->native_revision != source.native_revision) {
            co_return std::unexpected(different_boundary());
        }
    }
    if (auto alive = ensure_job_not_cancelled(job.token); !alive) {
        co_return std::unexpected(std::move(alive.error()));
    }
    auto after = snapshot.next_chunk();
    if (!after) {
        co_return std::unexpected(unavailable(after.error()));
    }
    if (*after) {
        co_return std::unexpected(unavailable("Completed input exceeded its published boundary."));
    }
    co_return held < source.through ? source.through - held : 0;
}

Task<std::expected<std::uint64_t, ApplicationError>> transfer_completed_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    std::uint64_t held) {
    if (auto turn = co_await await_job_turn(job, worker); !turn) {
        co_return std::unexpected(std::move(turn.error()));
    }
    auto snapshot = open_completed(source);
    if (!snapshot) {
        co_return std::unexpected(std::move(snapshot.error()));
    }
    if (source.newest_segment || snapshot->record_count() != source.through) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Completed input boundary disagrees with its encoder."));
    }
    std::uint64_t in_columns = 0;
    if (held == 0) {
        auto columns = co_await transfer_columns(job, worker, source, *snapshot);
        if (!columns) {
            co_return std::unexpected(std::move(columns.error()));
        }
        in_columns = held = *columns;
    }
    auto records = co_await send_completed_records(job, worker, source, *snapshot, held);
    if (!records) {
        co_return std::unexpected(std::move(records.error()));
    }
    co_return in_columns + *records;
}

Task<std::expected<InputAck, ApplicationError>> send_input(const JobHandles& job,
                                                           WorkerProcess& worker, Json message) {
    co_return co_await exchange(job, worker, std::move(message));
}

Task<std::expected<std::uint64_t, ApplicationError>> transfer_recorded_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source) {
    auto begun = co_await exchange(job, worker, begin_message(source));
    if (!begun) {
        co_return std::unexpected(std::move(begun.error()));
    }
    if (begun->source != source.id || begun->through > source.through) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The worker holds a newer telemetry snapshot; retry with a fresh snapshot."));
    }
    if (!source.completed) {
        co_return co_await transfer_archived_input(job, worker, source, begun->through,
                                                   begun->native_revision);
    }
    co_return co_await transfer_completed_input(job, worker, source, begun->through);
}

std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> capture_source_snapshot(
    const Uuid& id, const telemetry::StorageHandle& storage) {
    auto snapshot = telemetry::RecordedSnapshot::capture(storage, id.bytes);
    if (!snapshot) {
        return std::unexpected(unavailable(snapshot.error()));
    }
    auto source = std::make_shared<SourceSnapshot>();
    source->id = id;
    source->header = snapshot->header_json();
    source->through = snapshot->record_count();
    source->native_revision = snapshot->header().revision;
    source->completed = storage;
    return source;
}

}  // namespace kelvanor::application
