#include <algorithm>

#include "kelvanor-application/analysis/job_execution.hpp"
#include "kelvanor-application/records/worker/binary_fragments.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {
namespace {

constexpr std::size_t fragment_bytes = 65'536;

ApplicationError unavailable(std::string_view message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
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

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::expected<std::uint64_t, ApplicationError> acknowledged_through(const Json& ack) {
    const auto through = ack.is_object() ? ack.find("through") : ack.end();
    if (!ack.is_object() || through == ack.end() || !through->is_number_unsigned()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::worker_failed,
                                   "The analysis worker sent an invalid input acknowledgement."));
    }
    return through->get<std::uint64_t>();
}

bool names_source(const Json& ack, const SourceSnapshot& source) {
    const auto named = ack.is_object() ? ack.find("source") : ack.end();
    return named != ack.end() && named->is_string() &&
           parse_uuid(named->get_ref<const std::string&>()) == source.id;
}

// One `__input` exchange, the message sent as JSON or, when `binary_body` is
// set, those bytes in its place; an error reply is a failure.
Task<std::expected<Json, ApplicationError>> input_round_trip(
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
    co_return reply->value.value_or(Json(nullptr));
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
        auto ack = co_await input_round_trip(job, worker, nullptr, std::move(body));
        if (!ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
        auto held = acknowledged_through(*ack);
        if (!held) {
            co_return std::unexpected(std::move(held.error()));
        }
        through = *held;
    }
    co_return through;
}

}  // namespace

Task<std::expected<Json, ApplicationError>> send_input(const JobHandles& job, WorkerProcess& worker,
                                                       Json message) {
    co_return co_await input_round_trip(job, worker, std::move(message), {});
}

Task<std::expected<std::uint64_t, ApplicationError>> transfer_recorded_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source) {
    auto begun = co_await send_input(job, worker, begin_message(source));
    if (!begun) {
        co_return std::unexpected(std::move(begun.error()));
    }
    auto held = acknowledged_through(*begun);
    if (!held) {
        co_return std::unexpected(std::move(held.error()));
    }
    if (!names_source(*begun, source) || *held > source.through) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The worker holds a newer telemetry snapshot; retry with a fresh snapshot."));
    }
    if (*held == source.through) {
        co_return 0;
    }
    if (!source.completed) {
        co_return std::unexpected(unavailable("The captured source has no recorded input."));
    }
    auto snapshot = telemetry::RecordedSnapshot::capture(*source.completed, source.id.bytes);
    if (!snapshot) {
        co_return std::unexpected(unavailable(snapshot.error()));
    }
    std::uint64_t sent_records = 0;
    if (*held == 0) {
        auto columns = co_await transfer_columns(job, worker, source, *snapshot);
        if (!columns) {
            co_return std::unexpected(std::move(columns.error()));
        }
        sent_records = *held = *columns;
    }
    if (auto sought = snapshot->seek(*held); !sought) {
        co_return std::unexpected(unavailable(sought.error()));
    }
    for (std::uint64_t ordinal = *held + 1; ordinal <= source.through; ++ordinal) {
        auto chunk = snapshot->next_chunk();
        if (!chunk) {
            co_return std::unexpected(unavailable(chunk.error()));
        }
        if (!*chunk) {
            co_return std::unexpected(
                unavailable("Completed input ended before its published boundary."));
        }
        ++sent_records;
        const std::string frame = fragment_frame(source, ordinal, **chunk);
        std::vector<std::span<const std::uint8_t>> body = {bytes_of(frame)};
        auto sent = co_await input_round_trip(job, worker, nullptr, std::move(body));
        if (!sent) {
            co_return std::unexpected(std::move(sent.error()));
        }
        // The record's fragments go in one frame, so its acknowledgement is
        // the one after its last fragment.
        if (!names_source(*sent, source) || acknowledged_through(*sent) != ordinal) {
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::worker_failed, "Recorded transfer acknowledged a different boundary."));
        }
    }
    if (auto alive = ensure_job_not_cancelled(job.token); !alive) {
        co_return std::unexpected(std::move(alive.error()));
    }
    co_return sent_records;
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
