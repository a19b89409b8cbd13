#pragma once

// The feature `context_links`: `create` makes a kelvanor://analysis link to an
// existing page of the published workspace, optionally one plot or widget on
// it, and the loaded outings the view needs, checked against the published
// workspace and loaded outing catalog. It reads published state only; it
// never focuses or changes the window.
//
// Refusals, in this order: the reader's text; busy (250 ms) "Workspace
// publication is pending."; a stale revision, conflict; the invalid-link
// text; not_found "The linked page is no longer available." and "The linked
// plot or widget is not in this page."; "Link to a plot or widget, not an
// axis, trace or row."; busy (250 ms) "The loaded outing catalog is awaiting
// publication."; outings missing from the catalog, not_found (details
// `missing_sources`) when the catalog is complete, else busy (250 ms).

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

class ContextLinksFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    ChangeOutcome mutate(const PublishedSnapshot& snapshot, MutationRequest request) const override;
};

}  // namespace kelvanor::application
