#pragma once

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

// The feature `analysis`: read-only Luau evaluated against the published
// workspace as a background job, and waiting for, inspecting and cancelling
// every job of the analysis job service.
namespace kelvanor::application {

class AnalysisFeature : public FeatureHandler {
  public:
    explicit AnalysisFeature(AnalysisService service) : service_(std::move(service)) {}

    FeatureDescriptor descriptor() const override;
    // job_status, whatever the operation name.
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    AnalysisService service_;
};

}  // namespace kelvanor::application
