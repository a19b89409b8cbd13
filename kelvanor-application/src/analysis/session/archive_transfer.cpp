// The live road of a worker input transfer: the archived inputs of a live
// source after the worker's boundary, up to the captured one, each record in
// fragments, every fragment acknowledged before the next is sent.

#include "input_exchange.hpp"

namespace kelvanor::application {
namespace {

using Segments = std::vector<std::shared_ptr<const ArchiveSegment>>;

constexpr std::size_t segments_between_checks = 128;

ApplicationError different_boundary() {
    return ApplicationError::make(ErrorCode::worker_failed,
                                  "The analysis worker acknowledged a different input boundary.");
}

// Newest first: the segments holding a record after the worker's boundary.
Task<std::expected<Segments, ApplicationError>> collect_segments(const JobHandles& job,
                                                                 const SourceSnapshot& source,
                                                                 std::uint64_t held) {
    // Walks back from the newest segment and stops at the first one that ends at or before `held`,
    // which relies on ordinals falling along the chain. With segments ending at 300, 200 and 100
    // and `held` at 150, it takes the first two.
    Segments segments;
    for (auto segment = source.newest_segment; segment && segment->last_ordinal > held;
         segment = segment->previous) {
        segments.push_back(segment);
        // On a long chain, every 128th segment checks for cancellation and lets other work on the
        // runtime go ahead.
        if (segments.size() % segments_between_checks == 0) {
            if (auto alive = ensure_job_not_cancelled(job.token); !alive) {
                co_return std::unexpected(std::move(alive.error()));
            }
            co_await input_exchange::yield_to_runtime();
        }
    }
    co_return segments;
}

// Payload-less decisions go as one empty fragment.
bool carries_payload(InputDecision decision) {
    return decision == InputDecision::connected || decision == InputDecision::accepted;
}

// Sends one record; the native revision of its last acknowledgement.
Task<std::expected<std::optional<std::uint64_t>, ApplicationError>> send_record(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    const ArchivedInput& input, std::uint64_t previous) {
    // The payload is a view into the archived input, not a copy. The caller's segment list keeps
    // it alive across the suspension below.
    const input_exchange::RecordToSend record{.source = source.id,
                                              .ordinal = input.ordinal,
                                              .decision = input.decision,
                                              .native_revision = input.native_revision,
                                              .payload = carries_payload(input.decision)
                                                             ? std::span(input.payload)
                                                             : std::span<const std::uint8_t>()};
    auto ack = co_await input_exchange::send_record(job, worker, record, previous);
    if (!ack) {
        co_return std::unexpected(std::move(ack.error()));
    }
    // An exchange can succeed and still bring back no acknowledgement value; that is treated as a
    // mismatch and ends the transfer.
    if (!*ack) {
        co_return std::unexpected(different_boundary());
    }
    co_return (*ack)->native_revision;
}

}  // namespace

// Sends the records after `held`, the last ordinal the worker already has, up to source.through,
// and returns how many were sent.
Task<std::expected<std::uint64_t, ApplicationError>> transfer_archived_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source, std::uint64_t held,
    std::optional<std::uint64_t> held_revision) {
    auto segments = co_await collect_segments(job, source, held);
    if (!segments) {
        co_return std::unexpected(std::move(segments.error()));
    }
    std::uint64_t sent = held;
    std::optional<std::uint64_t> revision = held_revision;
    std::uint64_t records = 0;
    // The segments were collected newest first, so they are walked in reverse to send the oldest
    // record first.
    for (auto segment = segments->rbegin(); segment != segments->rend(); ++segment) {
        for (const ArchivedInput& input : (*segment)->entries) {
            // The outer segments may reach past either end of the range. With `held` 150 and
            // `through` 280, segments 101-200 and 201-300 yield records 151 to 280.
            if (input.ordinal <= held || input.ordinal > source.through) {
                continue;
            }
            // Ordinals must follow without a gap: after 200, an entry numbered 202 stops the
            // transfer before it is sent.
            if (input.ordinal != sent + 1) {
                co_return std::unexpected(ApplicationError::make(
                    ErrorCode::unavailable, "The telemetry archive has a missing input boundary."));
            }
            auto acknowledged = co_await send_record(job, worker, source, input, sent);
            if (!acknowledged) {
                co_return std::unexpected(std::move(acknowledged.error()));
            }
            revision = *acknowledged;
            sent = input.ordinal;
            ++records;
        }
    }
    // Catches an archive that ends too early, which the gap check cannot see because no later
    // entry follows. If nothing had to be sent, `sent` is still `held` and the worker's own
    // revision is compared, so a worker already at the boundary passes only if its revision
    // matches too.
    if (sent != source.through || revision != source.native_revision) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::worker_failed,
            "The analysis worker did not reach the published telemetry revision."));
    }
    co_return records;
}

}  // namespace kelvanor::application
