#pragma once

// The feature `layout`: the geometry of the analysis pages (plots, axes,
// traces, widget rows and widgets with persistent identities and relative
// sizes), read from the published workspace under its revision and changed
// one container at a time: rows of a page or widgets of a widget row,
// reordered or resized.

#include <vector>

#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// The revision of the snapshot's published workspace, which a change that must not land on moved
// pages records when it is prepared; 0 when the snapshot holds no workspace.
std::uint64_t published_layout_revision(const PublishedSnapshot& snapshot);

// Sums are single precision, from negative zero, in list order. A list whose
// sum is not above zero is left alone; otherwise it is divided by its sum
// when `always`, or when overflow is not allowed and the sum passes 1.
void normalize_relative_sizes(std::vector<float>& sizes, bool always, bool allow_overflow);

class LayoutFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    Outcome read_operation(std::string_view operation, const Json& document,
                           Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    ChangeOutcome recover_publication(const Json& document, RecoveryRecord record) const override;
};

}  // namespace kelvanor::application
