#pragma once
// The bounded commits of the desktop program: a feature's change becomes a command job whose
// task runs the mutation pipeline (one change at a time, prepared against a publication that
// shows every earlier change, committed on the UI thread as a UiCommitRequest and recorded for
// undo), answered with {"revision", "changed", "target"} within two seconds or else with a job
// reply to follow with the command tools.
//
// Refusals beside the pipeline's: a `target` that is not a UUID string, invalid_arguments with
// the decoder's message.

#include <memory>

#include "kelvanor-application/service/application_service.hpp"

namespace kelvanor::application {

class UiCommitRunner final : public BoundedCommitRunner {
  public:
    Task<Outcome> run(ApplicationServiceContext& context, const Request& request,
                      std::shared_ptr<FeatureHandler> handler, const OperationDescriptor& operation,
                      std::string feature, Json arguments, std::uint64_t expected_revision,
                      SnapshotRef snapshot) override;
};

}  // namespace kelvanor::application
