#pragma once

// The feature `history`: the assistant's view of its own recorded changes
// (`inspect`) and their reversal (`undo`, `redo`), each only while the values
// the change touched still match. Undo and redo run as command jobs through the
// mutation lane; one that outlives two seconds answers with a job reply to
// follow with commands.wait_for_job. It is independent of the editors' own
// text undo.
//
// Refusals: arguments other than an empty object (or empty array) are
// invalid_arguments with the decoder's text; an operation it does not know is
// not_found "Unknown history operation."; the application service gone,
// cancelled "The command service closed.".

#include <memory>

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

struct ApplicationServiceContext;

class HistoryFeature final : public FeatureHandler {
  public:
    // The service owns its registry and with it this feature: the feature
    // holds the service weakly.
    explicit HistoryFeature(std::weak_ptr<ApplicationServiceContext> service)
        : service_(std::move(service)) {}

    FeatureDescriptor descriptor() const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    std::weak_ptr<ApplicationServiceContext> service_;
};

}  // namespace kelvanor::application
