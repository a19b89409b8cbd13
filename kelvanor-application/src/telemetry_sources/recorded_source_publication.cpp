/*
 * Serves a recorded source as whole transfers, as answers to queries and as publications narrowed
 * to chosen channels. Transfers and queries end in a ChunkJob, whose step pulls one chunk and
 * turns a text refusal into a coded error. The snapshot service makes the captures and row pages,
 * while event queries go to the laps projection directly.
 */
#include "kelvanor-application/telemetry_sources/recorded_source_publication.hpp"

#include "telemetry-lib/laps/event_range_projection.hpp"

namespace kelvanor::application {
namespace {

// A chunk source whose refusals carry one error code.
class ChunkJob final : public RecordedJob {
  public:
    // The source gives only text, so the code is fixed for each job: limit_exceeded for event
    // pages, unavailable for snapshot and row chunks.
    ChunkJob(std::unique_ptr<RecordedChunkSource> source, ErrorCode failure)
        : source_(std::move(source)), failure_(failure) {}

    std::expected<std::optional<std::vector<std::uint8_t>>, ApplicationError> step() override {
        auto chunk = source_->next();
        if (!chunk) {
            return std::unexpected(ApplicationError::make(failure_, chunk.error()));
        }
        // Moves the optional out of the expected without copying the bytes; an empty one goes
        // through as it is.
        return std::move(*chunk);
    }

  private:
    std::unique_ptr<RecordedChunkSource> source_;
    ErrorCode failure_;
};

// The event projection of a time range as a chunk source.
class EventPages final : public RecordedChunkSource {
  public:
    explicit EventPages(telemetry::EventRangeProjection projection)
        : projection_(std::move(projection)) {}

    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next() override {
        return projection_.next_chunk();
    }

  private:
    telemetry::EventRangeProjection projection_;
};

ApplicationError failure(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

// The events query names the refusal of a recording in progress in its own
// words; the range refusal passes as the laps module gives it.
std::string events_query_refusal(const std::string& message) {
    if (message == telemetry::kEventProjectionNeedsCompletedStorage)
        return "Event projection requires immutable completed storage.";
    return message;
}

// The outer optional is always filled here; query itself returns the empty one for a name it does
// not serve.
std::optional<std::unique_ptr<RecordedJob>> job_of(std::unique_ptr<RecordedChunkSource> source,
                                                   ErrorCode failure_code) {
    return std::optional<std::unique_ptr<RecordedJob>>(
        std::make_unique<ChunkJob>(std::move(source), failure_code));
}

}  // namespace

// The chunk count is taken as given and not checked against the selection; project passes the
// count of a capture made with the same channels.
RecordedSourcePublication::RecordedSourcePublication(
    telemetry::TelemetryFile storage, std::array<std::uint8_t, 16> source_identity,
    std::uint64_t transfer_chunk_count, std::shared_ptr<const RecordedSnapshotService> snapshots,
    std::optional<std::vector<telemetry::ChannelName>> selection)
    : storage_(std::move(storage)),
      source_identity_(source_identity),
      transfer_chunk_count_(transfer_chunk_count),
      snapshots_(std::move(snapshots)),
      selection_(std::move(selection)) {}

std::expected<std::unique_ptr<RecordedJob>, ApplicationError> RecordedSourcePublication::transfer(
    std::uint64_t through) const {
    // The optional is tested, not the list, so a selection that is set but empty still takes the
    // projection path.
    auto capture = selection_
                       ? snapshots_->capture_projection(storage_, source_identity_, *selection_)
                       : snapshots_->capture(storage_, source_identity_);
    if (!capture) {
        return std::unexpected(failure(ErrorCode::unavailable, capture.error()));
    }
    // SnapshotCapture gives each source its own copy, so the capture can be dropped when this
    // method returns.
    auto started = (*capture)->start_transfer(through);
    if (!started) {
        return std::unexpected(failure(ErrorCode::unavailable, started.error()));
    }
    return std::make_unique<ChunkJob>(std::move(*started), ErrorCode::unavailable);
}

std::expected<std::optional<std::unique_ptr<RecordedJob>>, ApplicationError>
RecordedSourcePublication::query(const Json& arguments) const {
    auto plan = plan_recorded_query(arguments);
    if (!plan) {
        return std::unexpected(plan.error());
    }
    if (!*plan) {
        return std::optional<std::unique_ptr<RecordedJob>>();
    }
    // The plan is an expected around an optional around a variant; the two stars pass the first
    // two layers and get_if needs a pointer to the third.
    if (const auto* range = std::get_if<RecordedEventRange>(&**plan)) {
        auto projection =
            telemetry::EventRangeProjection::create(storage_, range->start, range->end);
        if (!projection) {
            return std::unexpected(
                failure(ErrorCode::invalid_arguments, events_query_refusal(projection.error())));
        }
        // A refusal to start is invalid_arguments, but one met later, while chunks are pulled, is
        // limit_exceeded.
        return job_of(std::make_unique<EventPages>(std::move(*projection)),
                      ErrorCode::limit_exceeded);
    }
    // std::get throws when the plan holds another alternative, so a new kind of plan needs its own
    // branch above.
    auto rows = snapshots_->prepare_raw_projection(storage_, std::get<RecordedRowsRequest>(**plan));
    if (!rows) {
        return std::unexpected(failure(ErrorCode::invalid_arguments, rows.error()));
    }
    return job_of(std::move(*rows), ErrorCode::unavailable);
}

std::expected<RecordedSourcePublication::Projection, ApplicationError>
RecordedSourcePublication::project(const std::vector<telemetry::ChannelName>& channels) const {
    // The new channels replace this publication's selection and are not intersected with it,
    // because the projection is taken from the storage itself.
    auto capture = snapshots_->capture_projection(storage_, source_identity_, channels);
    if (!capture) {
        return std::unexpected(failure(ErrorCode::unavailable, capture.error()));
    }
    auto record = (*capture)->projection_record();
    if (!record) {
        return std::unexpected(failure(ErrorCode::internal, record.error()));
    }
    // The count comes from the new capture, since this publication's own count belongs to its own
    // selection. The capture is then dropped, and a transfer of the narrowed publication captures
    // the same channels again.
    auto narrowed = std::make_shared<const RecordedSourcePublication>(
        storage_, source_identity_, (*capture)->transfer_chunk_count(), snapshots_, channels);
    return Projection{std::move(*record), std::move(narrowed)};
}

}  // namespace kelvanor::application
