/*
 * Turns the snapshots of a submission into worker inputs and passes them, with the request, to the
 * analysis service. Handles are converted in order, and the first failure ends the call before the
 * service is reached.
 */
#include "kelvanor-application/features/analysis_service_submitter.hpp"

namespace kelvanor::application {

std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> job_input_of(
    const CatalogSnapshot& snapshot) {
    const AcceptedBoundary& boundary = *snapshot.boundary;
    // A snapshot with a recording is captured from the recording's file; otherwise the source is
    // assembled from the snapshot's metadata and the boundary's last ordinal and revision.
    if (snapshot.recording) {
        return capture_source_snapshot(boundary.source_id, snapshot.recording->file.storage());
    }
    auto live = std::make_shared<SourceSnapshot>();
    live->id = boundary.source_id;
    live->header = *snapshot.metadata;
    live->through = boundary.last_ordinal;
    live->native_revision = boundary.native_revision;
    return live;
}

Task<std::expected<Uuid, ApplicationError>> AnalysisServiceSubmitter::submit(
    AnalysisSubmission submission) const {
    std::vector<std::shared_ptr<const SourceSnapshot>> sources;
    // Handles must not be null here. An empty list is valid and gives a job without sources.
    for (const SnapshotHandle& input : submission.inputs) {
        auto source = job_input_of(*input);
        if (!source) {
            co_return std::unexpected(source.error());
        }
        sources.push_back(std::move(*source));
    }
    // The job owns the staging reservation until it ends.
    std::shared_ptr<void> attachment = std::move(submission.staging);
    co_return co_await service_.submit_batch(submission.client, std::move(submission.request),
                                             std::move(sources), std::move(attachment));
}

}  // namespace kelvanor::application
