#pragma once
// The feature "capture": a freshly rendered window of the desktop program exported as a new ZIP
// with view.png and manifest.json. `window` checks the request against the published contexts,
// joins an identical pending request of the same client, and otherwise admits an analysis job at
// once whose preparation (prepare_capture) waits for the frame; the caller collects the outcome
// with analysis.wait_for_job.

#include <mutex>
#include <optional>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/capture/capture_preparation.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// What the desktop program hands the feature once, at registration.
struct CaptureFeatureState {
    LiveRevisions live;
    Uuid main_window;
    std::shared_ptr<CaptureChannel> channel;
    std::shared_ptr<const CaptureRuntime> runtime;
    // None when the analysis worker program is missing.
    std::optional<AnalysisService> analysis;
    std::shared_ptr<Responsiveness> tracker;
};

class CaptureFeature : public FeatureHandler {
  public:
    explicit CaptureFeature(CaptureFeatureState state);

    FeatureDescriptor descriptor() const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    Task<Outcome> admit(CheckedCapture checked, SnapshotRef snapshot, Uuid client) const;

    CaptureFeatureState state_;
    // Shared by every call; the lock is held for purge, lookup and insert only.
    std::shared_ptr<std::mutex> admissions_lock_ = std::make_shared<std::mutex>();
    std::shared_ptr<CaptureAdmissions> admissions_ = std::make_shared<CaptureAdmissions>();
};

}  // namespace kelvanor::application
