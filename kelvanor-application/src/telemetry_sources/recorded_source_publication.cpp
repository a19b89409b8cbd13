#include "kelvanor-application/telemetry_sources/recorded_source_publication.hpp"

#include "telemetry-lib/laps/event_range_projection.hpp"

namespace kelvanor::application {
namespace {

// Pages the events of a time range; running over the projection's candidate
// or byte limits ends it as a limit error.
class EventsJob final : public RecordedJob {
  public:
    explicit EventsJob(telemetry::EventRangeProjection projection)
        : projection_(std::move(projection)) {}

    std::expected<std::optional<std::vector<std::uint8_t>>, ApplicationError> step() override {
        auto chunk = projection_.next_chunk();
        if (!chunk) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::limit_exceeded, chunk.error()));
        }
        return std::move(*chunk);
    }

  private:
    telemetry::EventRangeProjection projection_;
};

ApplicationError refused(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

}  // namespace

RecordedSourcePublication::RecordedSourcePublication(
    telemetry::TelemetryFile storage, std::array<std::uint8_t, 16> source_identity,
    std::uint64_t transfer_chunk_count, std::shared_ptr<const RecordedRowsProjection> rows,
    std::optional<std::vector<telemetry::ChannelName>> selection)
    : storage_(std::move(storage)),
      source_identity_(source_identity),
      transfer_chunk_count_(transfer_chunk_count),
      rows_(std::move(rows)),
      selection_(std::move(selection)) {}

std::expected<std::optional<std::unique_ptr<RecordedJob>>, ApplicationError>
RecordedSourcePublication::query(const Json& arguments) const {
    auto plan = plan_recorded_query(arguments);
    if (!plan) {
        return std::unexpected(plan.error());
    }
    if (!*plan) {
        return std::optional<std::unique_ptr<RecordedJob>>();
    }
    if (const auto* range = std::get_if<RecordedEventRange>(&**plan)) {
        auto projection =
            telemetry::EventRangeProjection::create(storage_, range->start, range->end);
        if (!projection) {
            return std::unexpected(refused(projection.error()));
        }
        return std::optional<std::unique_ptr<RecordedJob>>(
            std::make_unique<EventsJob>(std::move(*projection)));
    }
    if (!rows_) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "Recorded values are not available."));
    }
    auto job = rows_->prepare(storage_, std::get<RecordedRowsRequest>(**plan));
    if (!job) {
        return std::unexpected(refused(job.error()));
    }
    return std::optional<std::unique_ptr<RecordedJob>>(std::move(*job));
}

}  // namespace kelvanor::application
