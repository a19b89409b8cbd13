#include "kelvanor-application/analysis/analysis_service_submitter.hpp"

namespace kelvanor::application {

namespace {

// A live source goes as its descriptor and the archived inputs up to the
// captured boundary.
std::shared_ptr<const SourceSnapshot> live_source_of(const CatalogSnapshot& snapshot) {
    auto source = std::make_shared<SourceSnapshot>();
    source->id = snapshot.boundary->source_id;
    source->header = snapshot.metadata ? *snapshot.metadata : Json::object();
    source->through = snapshot.boundary->last_ordinal;
    source->native_revision = snapshot.boundary->native_revision;
    source->newest_segment = snapshot.boundary->newest_segment;
    if (snapshot.context) {
        source->context_revision = snapshot.context->generation;
    }
    return source;
}

}  // namespace

std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> source_of(
    const CatalogSnapshot& snapshot) {
    if (!snapshot.boundary) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "No accepted telemetry boundary has been published yet."));
    }
    if (!snapshot.recording) {
        return live_source_of(snapshot);
    }
    auto captured =
        capture_source_snapshot(snapshot.boundary->source_id, snapshot.recording->file.storage());
    if (!captured) {
        return captured;
    }
    auto source = std::make_shared<SourceSnapshot>(**captured);
    // The revision the query's analysis context names (the context's generation).
    if (snapshot.context) {
        source->context_revision = snapshot.context->generation;
    }
    if (snapshot.metadata && snapshot.metadata->is_object()) {
        // A downloaded outing's origin goes with its header, so the worker's answers name it.
        const auto download = snapshot.metadata->find("download");
        if (download != snapshot.metadata->end() && !download->is_null()) {
            source->header["download"] = *download;
        }
        // The publication the header belongs to: a republished outing (its laps timed again
        // for another track) starts its context revisions over, so only the generation tells
        // the worker that the laps it holds under an equal revision are not these.
        const auto generation = snapshot.metadata->find("publication_generation");
        if (generation != snapshot.metadata->end() && generation->is_number_unsigned()) {
            source->header["publication_generation"] = *generation;
        }
    }
    return source;
}

Task<std::expected<Uuid, ApplicationError>> AnalysisServiceSubmitter::submit(
    AnalysisSubmission submission) const {
    std::vector<std::shared_ptr<const SourceSnapshot>> sources;
    for (const SnapshotHandle& input : submission.inputs) {
        auto source = source_of(*input);
        if (!source) {
            co_return std::unexpected(std::move(source.error()));
        }
        sources.push_back(std::move(*source));
    }
    if (sources.empty()) {
        JobRequest job;
        job.request = std::move(submission.request);
        job.token = submission.token.value_or(JobToken());
        job.completion_hook = std::move(submission.completion_hook);
        job.attachment = std::move(submission.staging);
        co_return co_await service_.admit(std::move(job), submission.client);
    }
    co_return co_await service_.submit_batch(submission.client, std::move(submission.request),
                                             std::move(sources), std::move(submission.staging),
                                             submission.token.value_or(JobToken()));
}

}  // namespace kelvanor::application
