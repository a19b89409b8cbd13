#pragma once

// The telemetry feature's submissions handed to the analysis job service:
// each pinned catalog snapshot becomes the job input the service transfers
// to the worker, and an export's staging reservation travels with the job.

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/features/analysis_submission.hpp"

namespace kelvanor::application {

// The job input of a pinned snapshot: a recording is captured for transfer
// (its own refusal is `unavailable`); a live source is described by its
// boundary and metadata.
std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> job_input_of(
    const CatalogSnapshot& snapshot);

class AnalysisServiceSubmitter final : public AnalysisSubmitter {
  public:
    explicit AnalysisServiceSubmitter(AnalysisService service) : service_(std::move(service)) {}

    Task<std::expected<Uuid, ApplicationError>> submit(
        AnalysisSubmission submission) const override;

  private:
    AnalysisService service_;
};

}  // namespace kelvanor::application
