#pragma once

// The feature `lap_presentation`: a selected lap's colour and manual time or
// distance alignment, changed against the published selection with undo and
// redo that refuse once the lap's presentation moved on.

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// What the commit applies: the edit, the lap's position in the published
// selection, and the selection and layout revisions it was prepared against (the
// layout's is 0 when no layout was published).
struct LapPresentationCommand {
    Json edit;
    std::size_t position = 0;
    std::uint64_t selection_revision = 0;
    std::uint64_t layout_revision = 0;
};

class LapPresentationFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "selection"; }
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    ChangeOutcome prepare_commit(const PublishedSnapshot& snapshot,
                                 MutationRequest request) const override;
    ChangeOutcome recover(const PublishedSnapshot& snapshot, RecoveryRecord record) const override;
};

}  // namespace kelvanor::application
