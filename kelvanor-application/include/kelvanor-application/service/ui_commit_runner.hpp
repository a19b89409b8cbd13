#pragma once
// The bounded commits of the desktop program: a feature's change is prepared against the
// current publication on the service thread (the handler's prepare_commit), handed to the UI
// thread as a UiCommitRequest and answered with {"revision", "changed", "target"} once the UI
// side has committed it. Changes run one after another in arrival order.
//
// Refusals: assistant access off, disabled "Assistant access was disabled."; a full queue, busy
// (250 ms) "The native command queue is full."; not taken by the UI within five minutes,
// cancelled "Workspace preparation expired after five minutes; no change was applied."; the
// program closing first, cancelled "The application closed before commit.". The handler's and
// the UI side's own errors are answered unchanged.

#include <chrono>
#include <memory>

#include "kelvanor-application/service/application_service.hpp"

namespace kelvanor::application {

inline constexpr std::chrono::seconds ui_commit_expiry{300};

class UiCommitRunner final : public BoundedCommitRunner {
  public:
    Task<Outcome> run(ApplicationServiceContext& context, const Request& request,
                      std::shared_ptr<FeatureHandler> handler, const OperationDescriptor& operation,
                      std::string feature, Json arguments, std::uint64_t expected_revision,
                      SnapshotRef snapshot) override;

  private:
    // One change at a time: a later one waits until the earlier one is answered.
    std::atomic<bool> busy_{false};
    Notifier released_;
};

}  // namespace kelvanor::application
