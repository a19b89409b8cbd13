#pragma once

// The feature `navigation`: focusing one plot or widget of an analysis page.
// `expand` selects the page that holds the object and shows the object
// expanded over the page's layout; `collapse` restores a page's full layout and
// selects it. Lap selection, cursor and live following stay as they are. Both
// are undoable: a change is the before and after of the page's expanded object
// and of the active page, re-staged for undo or redo only while the view still
// shows its starting point.
//
// Refusals: limit_exceeded "Workspace exceeds the bounded navigation
// capacity."; the reader's text; a stale revision, conflict "The object
// changed; inspect it before retrying."; "Unknown navigation operation.";
// not_found "The requested page, plot or widget is unavailable."; for undo or
// redo, conflict "The current view changed after this action; recovery was not
// applied.".

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

class NavigationFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    Outcome read(const Json& document, Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    ChangeOutcome recover_publication(const Json& document, RecoveryRecord record) const override;
};

}  // namespace kelvanor::application
