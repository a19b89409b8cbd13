#pragma once

// The feature `cloud_catalog`: the cloud authorization's availability
// (`status`, answered from memory without a network request) and the catalog
// operations that the analysis worker runs under the current authorization
// (`organizations`, `live_devices`, `list`, `detail`, `filter_options`,
// `download_artifact`). Each background call is checked, authorized and
// answered at once with {id, state "queued", authorization_generation,
// retry_after_ms}; the job reads as cancelled once the authorization moves to
// a new generation or expires. A download job owns its partial file and a
// completion hook that records the download receipt. The access token goes
// only into the worker request, never into a reply or a message.

#include <asio/thread_pool.hpp>
#include <memory>

#include "kelvanor-application/devices/download_receipts.hpp"
#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/features/cloud_authorization_slot.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

class CloudCatalogFeature : public FeatureHandler {
  public:
    // `authorization` is null in an application instance without a cloud session.
    CloudCatalogFeature(std::shared_ptr<const AnalysisSubmitter> submitter,
                        std::shared_ptr<DownloadReceipts> receipts,
                        std::shared_ptr<asio::thread_pool> blocking,
                        std::shared_ptr<const CloudAuthorizationSlot> authorization)
        : submitter_(std::move(submitter)),
          receipts_(std::move(receipts)),
          blocking_(std::move(blocking)),
          authorization_(std::move(authorization)) {}

    FeatureDescriptor descriptor() const override;
    Outcome read(const Json& document, Json arguments) const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

    // {available, authorization_generation, endpoint, next_step}, or without a
    // cloud session {available false, next_step}.
    Json authorization_status() const;

  private:
    std::shared_ptr<const AnalysisSubmitter> submitter_;
    std::shared_ptr<DownloadReceipts> receipts_;
    std::shared_ptr<asio::thread_pool> blocking_;
    std::shared_ptr<const CloudAuthorizationSlot> authorization_;
};

}  // namespace kelvanor::application
