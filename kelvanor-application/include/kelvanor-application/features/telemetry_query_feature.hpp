#pragma once

// The feature `telemetry`: the assistant lists the loaded outings, reads their
// published channel catalogs, captures snapshots and starts isolated analysis
// jobs on their samples. Three operations are published reads; the other 21
// are background jobs that answer once the analysis service has admitted the
// request, with the capture context of the snapshot the analysis will read,
// the job's `id` and `state` "queued".

#include <asio/thread_pool.hpp>
#include <filesystem>
#include <memory>

#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::application {

class TelemetryQueryFeature : public FeatureHandler {
  public:
    // `library_root` is the script library's folder; none while it is unavailable.
    TelemetryQueryFeature(std::shared_ptr<TelemetrySources> sources,
                          std::shared_ptr<const AnalysisSubmitter> submitter,
                          std::optional<std::filesystem::path> library_root = std::nullopt);
    ~TelemetryQueryFeature() override;

    FeatureDescriptor descriptor() const override;
    // The feature's state: the outing list, whatever the arguments.
    Outcome read(const Json& document, Json arguments) const override;
    // The three published reads; any other name is `not_found`.
    Outcome read_operation(std::string_view operation, const Json& document,
                           Json arguments) const override;
    // The reads, then the script library's math channels on `channel_catalog`.
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    // The job of a background operation, run to its admission.
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    std::shared_ptr<TelemetrySources> sources_;
    std::shared_ptr<const AnalysisSubmitter> submitter_;
    std::optional<std::filesystem::path> library_root_;
    // File work (export staging) runs here, one task at a time.
    std::unique_ptr<asio::thread_pool> blocking_;
};

}  // namespace kelvanor::application
