#pragma once
// The "pages" feature as the desktop program serves it: the workspace's own `create` and
// `remove_empty`, and the commands on populated pages — `duplicate` (a copy with fresh
// identities after its source), `remove` (the whole configuration kept for undo), `load` (a saved
// configuration as a new page), `compose` (a page described row by row, built as the
// configuration `load` takes) and `replace` (an edited configuration applied to a page in one
// step). Each is checked against the published workspace, staged as one page edit with its
// inverse, and committed on the UI thread by the page commit of the bridge.

#include "kelvanor-application/features/pages_feature.hpp"
#include "kelvanor-desk/page/structural/page_record_feature.hpp"

namespace kelvanor::desk::structural {

class PageCommandsFeature : public structural::PageRecordFeature {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    // `compose` reads the published script library beside the workspace.
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const application::Json& document, application::RecoveryRecord record) const override;

  private:
    application::PagesFeature lifecycle_;
};

}  // namespace kelvanor::desk::structural
