#pragma once
// A feature whose changes, and their undo and redo, read pages' saved records: it is handed the
// workspace with each page's record, which the publication carries beside its document and not
// in it.

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::desk::structural {

class PageRecordFeature : public application::FeatureHandler {
  public:
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
    application::ChangeOutcome recover_from_snapshot(
        const application::PublishedSnapshot& snapshot,
        application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk::structural
