#pragma once
// The "plots" feature as the assistant reaches it: `create` adds a plot row with one to four
// axes of traces to a page (each trace a saved channel record, or a choice of a predefined, an
// exact recorded or a library math channel, the last resolved in the published library that the
// change then keeps), `remove` takes one out (its whole saved form read from the page's
// published configuration, so that undo brings it back), `duplicate` inserts a copy with fresh
// identities right after it; each is revision-checked against the published workspace, staged with
// the plot edit and its inverse (so the change can be undone and redone) and committed on the UI
// thread by the plot commit of the bridge.

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/page/structural/page_record_feature.hpp"

namespace kelvanor::desk::root {

inline constexpr float default_plot_height = 0.2F;

class PlotsFeature : public structural::PageRecordFeature {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    // The feature offers no reads: the layout's own inspection lists the plots.
    application::Outcome read(const application::Json& document,
                              application::Json arguments) const override;
    // A library channel resolves in the script library published beside the workspace.
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
    // Without the published library: every choice but a library channel.
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const application::Json& document, application::RecoveryRecord record) const override;

  private:
    application::ChangeOutcome prepare(const application::Json& document,
                                       const LibraryScripts& library,
                                       application::MutationRequest request) const;
};

}  // namespace kelvanor::desk::root
