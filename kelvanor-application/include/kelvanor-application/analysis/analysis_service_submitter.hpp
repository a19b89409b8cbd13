#pragma once

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/features/analysis_submission.hpp"

// The telemetry operations' submissions as jobs of the analysis job service:
// each captured catalog snapshot of a recorded source becomes a source the
// job streams into the worker, and an export's staging reservation travels
// with the job (released when the job is).
namespace kelvanor::application {

class AnalysisServiceSubmitter final : public AnalysisSubmitter {
  public:
    explicit AnalysisServiceSubmitter(AnalysisService service) : service_(std::move(service)) {}

    Task<std::expected<Uuid, ApplicationError>> submit(
        AnalysisSubmission submission) const override;

  private:
    AnalysisService service_;
};

// The job's source for one captured snapshot; a source without a sealed
// recording is unavailable.
std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> source_of(
    const CatalogSnapshot& snapshot);

}  // namespace kelvanor::application
