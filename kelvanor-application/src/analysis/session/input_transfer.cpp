/*
 * Brings the worker's records of one source up to the snapshot's `through`.
 * transfer_recorded_input opens with a "begin" message, and the boundary the worker acknowledges
 * decides where sending starts: a source with a completed recording goes through
 * transfer_completed_input to send_completed_records, another one takes the archived road.
 * capture_source_snapshot builds a snapshot of a completed recording and fixes its boundary as the
 * record count at that moment. The first error ends a transfer and is handed up unchanged.
 */
#include "completed_input_sending.hpp"
#include "input_exchange.hpp"
#include "kelvanor-application/analysis/job_execution.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {
namespace {

using input_exchange::exchange;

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

// The recording as the snapshot fixed it, or only its projected channels.
std::expected<telemetry::RecordedSnapshot, ApplicationError> open_completed(
    const SourceSnapshot& source) {
    // `source.completed` is dereferenced without a test, so it must be set;
    // transfer_recorded_input sees to that before it takes this road.
    auto snapshot = source.projection
                        ? telemetry::RecordedSnapshot::project(*source.completed, source.id.bytes,
                                                               *source.projection)
                        : telemetry::RecordedSnapshot::capture(*source.completed, source.id.bytes);
    if (!snapshot) {
        return std::unexpected(unavailable(snapshot.error()));
    }
    return std::move(*snapshot);
}

}  // namespace

Task<std::expected<std::uint64_t, ApplicationError>> send_completed_records(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    telemetry::RecordedSnapshot& snapshot, std::uint64_t held) {
    // Chunks are numbered by the loop counter alone, so the reading has to stand just behind
    // record `held` first. With held 7 and through 10 the loop sends 8, 9 and 10, and the result
    // is 3.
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
        // An empty optional marks the end of the recording, here reached with records still owed.
        if (!*chunk) {
            co_return std::unexpected(
                unavailable("Completed input ended before its published boundary."));
        }
        // send_record could carry an empty payload, but a completed record must hold from 1 to
        // 1,048,576 bytes.
        if ((*chunk)->empty() || (*chunk)->size() > input_exchange::slice_limit_bytes) {
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded, "Recorded transfer exceeds one MiB per slice."));
        }
        // The record only views its payload, so `chunk` has to stay alive until the last fragment
        // is acknowledged.
        const input_exchange::RecordToSend record{.source = source.id,
                                                  .ordinal = ordinal,
                                                  .decision = InputDecision::accepted,
                                                  .native_revision = source.native_revision,
                                                  .payload = **chunk};
        auto ack = co_await input_exchange::send_record(job, worker, record, ordinal - 1);
        if (!ack) {
            co_return std::unexpected(std::move(ack.error()));
        }
        // An empty result means a fragment's boundary disagreed. The native revision is compared
        // on the last acknowledgement only, the one send_record hands back.
        if (!*ack || (*ack)->native_revision != source.native_revision) {
            co_return std::unexpected(different_boundary());
        }
    }
    // When the worker already holds everything the loop never runs, so this is the check that
    // keeps a cancelled job from the read below. It also catches a cancellation during the last
    // send.
    if (auto alive = ensure_job_not_cancelled(job.token); !alive) {
        co_return std::unexpected(std::move(alive.error()));
    }
    // One read past the boundary must find the end; a further record would mean that the recording
    // and `through` disagree.
    auto after = snapshot.next_chunk();
    if (!after) {
        co_return std::unexpected(unavailable(after.error()));
    }
    if (*after) {
        co_return std::unexpected(unavailable("Completed input exceeded its published boundary."));
    }
    // The comparison keeps the unsigned difference from wrapping if `held` lies beyond the
    // boundary.
    co_return held < source.through ? source.through - held : 0;
}

Task<std::expected<std::uint64_t, ApplicationError>> transfer_completed_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    std::uint64_t held) {
    // The turn comes before open_completed because opening already reads the recording.
    if (auto turn = co_await await_job_turn(job, worker); !turn) {
        co_return std::unexpected(std::move(turn.error()));
    }
    auto snapshot = open_completed(source);
    if (!snapshot) {
        co_return std::unexpected(std::move(snapshot.error()));
    }
    // Checked before a record is sent: a completed source has no newest segment, and the opened
    // recording, projected or whole, must count exactly `through` records.
    if (source.newest_segment || snapshot->record_count() != source.through) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Completed input boundary disagrees with its encoder."));
    }
    co_return co_await send_completed_records(job, worker, source, *snapshot, held);
}

Task<std::expected<InputAck, ApplicationError>> send_input(const JobHandles& job,
                                                           WorkerProcess& worker, Json message) {
    // Checks nothing beyond the acknowledgement's form; the caller compares its source and
    // boundary, as reserve_sources does for its "retain" message.
    co_return co_await exchange(job, worker, std::move(message));
}

Task<std::expected<std::uint64_t, ApplicationError>> transfer_recorded_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source) {
    auto begun = co_await exchange(job, worker, begin_message(source));
    if (!begun) {
        co_return std::unexpected(std::move(begun.error()));
    }
    // A worker at 12 cannot be brought to a snapshot that ends at 10, so that is a conflict. Equal
    // boundaries pass and lead to no records being sent on the completed road.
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
    // The handle stays with the snapshot so that open_completed can open the recording again when
    // a job transfers it.
    source->completed = storage;
    return source;
}

}  // namespace kelvanor::application
