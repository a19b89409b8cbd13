#pragma once

// The feature `pages` as the application serves it: `create` adds an empty
// analysis page (selected unless asked otherwise), `remove_empty` removes a
// page without rows or event configuration. Both are revision-checked,
// undoable commands prepared against the published workspace; the root view
// applies the staged PageChange. The desktop program appends its own page
// operations to this descriptor.
//
// Refusals: a stale revision, conflict "The object changed; inspect it before
// retrying."; "Unknown page lifecycle operation."; the page name and column
// width checks; limit_exceeded "The page command capacity is full." at 128
// pages; "Keep at least one analysis page."; not_found "Page no longer
// exists."; unavailable "This operation can remove only empty pages without
// event configuration."; and for undo or redo, conflict "Page contents, order
// or selection changed; recovery was not applied.".

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

class PagesFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    ChangeOutcome recover_publication(const Json& document, RecoveryRecord record) const override;
};

}  // namespace kelvanor::application
