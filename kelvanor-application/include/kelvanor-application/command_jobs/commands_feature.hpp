#pragma once

#include <memory>

#include "kelvanor-application/command_jobs/command_jobs.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// The feature `commands`: wait for, read and cancel command jobs. Reading and
// waiting are open to any client that knows the id; cancelling is the owner's.
class CommandsFeature : public FeatureHandler {
  public:
    CommandsFeature(std::shared_ptr<CommandJobRegistry> jobs,
                    std::shared_ptr<const Responsiveness> tracker)
        : jobs_(std::move(jobs)), tracker_(std::move(tracker)) {}

    FeatureDescriptor descriptor() const override;
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    std::shared_ptr<CommandJobRegistry> jobs_;
    std::shared_ptr<const Responsiveness> tracker_;
};

}  // namespace kelvanor::application
