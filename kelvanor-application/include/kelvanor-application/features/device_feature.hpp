#pragma once

// The feature `device`: browsing the recorded outings of a device reachable
// on the local network (`list_outings`, `inspect_outing`) and downloading one
// outing export into a new local file (`download_outing`). Each call is
// checked here, becomes one isolated analysis job (the device traffic happens
// in the worker) and is answered at once with the job handle. A download job
// owns its partial file, removed whenever the job ends, and a completion hook
// that checks the worker's report and records the download receipt.
//
// Refusals: invalid_arguments "Unknown device operation."; the decoder's text;
// the link's own text; "Choose a new absolute filename with the link's .kln or
// .xkln extension."; the destination preparation's texts; then the analysis
// service's own refusal.

#include <asio/thread_pool.hpp>
#include <memory>

#include "kelvanor-application/devices/download_receipts.hpp"
#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// The context of a `device_catalog` job: {"operation", "arguments"}, the
// arguments decoded and their device origins checked.
std::expected<Json, ApplicationError> device_catalog_request(std::string_view operation,
                                                             Json arguments);

class DeviceFeature : public FeatureHandler {
  public:
    DeviceFeature(std::shared_ptr<const AnalysisSubmitter> submitter,
                  std::shared_ptr<DownloadReceipts> receipts,
                  std::shared_ptr<asio::thread_pool> blocking)
        : submitter_(std::move(submitter)),
          receipts_(std::move(receipts)),
          blocking_(std::move(blocking)) {}

    FeatureDescriptor descriptor() const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    Task<Outcome> download(Json arguments, Uuid client) const;

    std::shared_ptr<const AnalysisSubmitter> submitter_;
    std::shared_ptr<DownloadReceipts> receipts_;
    std::shared_ptr<asio::thread_pool> blocking_;
};

}  // namespace kelvanor::application
