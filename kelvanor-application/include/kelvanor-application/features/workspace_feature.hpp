#pragma once

// The feature `workspace`: the assistant's view of the analysis pages (order,
// names, the selected page, per-page settings) with one read and five
// revision-checked, undoable page commands. It never touches a view: it
// validates a call against the published workspace, applies the actions to a
// copy and stages the differences as page edits that the UI side applies.

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// What a staged page command carries to the UI side: the edits in forward order.
struct StagedPageEdits {
    std::uint64_t expected_revision = 0;
    Json forward;
    Json inverse;
    std::uint64_t recovery_bytes = 0;
    // An undo or redo of a recorded list rather than its first commit.
    bool recovery = false;
};

class WorkspaceFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    Outcome read_operation(std::string_view operation, const Json& document,
                           Json arguments) const override;
    // Stages select, rename, reorder, configure and batch.
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    // Re-stages a recorded edit list while every page still holds its values.
    ChangeOutcome recover_publication(const Json& document, RecoveryRecord record) const override;
};

}  // namespace kelvanor::application
