#pragma once
// The "plot_axes" feature: the axis structure of an existing plot. `add` inserts an empty named
// axis, `remove` takes one axis out with its traces, `reorder` puts all axes of a plot in a new
// order. Each change is checked against the published workspace and staged as one axis edit:
// the plot, the axis (the plot for a reorder), its position, the axis leaving and entering the
// plot whole (identity, settings, traces), the plot's axis order before and after, and the page
// before and after. Its inverse (the two sides exchanged) undoes it exactly, so an undone
// removal brings the axis back with its identities and bindings.

#include <vector>

#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

struct AxisEdit {
    Uuid plot{};
    Uuid target{};  // the axis added or removed; the plot for a reorder
    std::uint64_t index = 0;
    bool reorder = false;
    Json previous{};  // the saved axis leaving the plot, or null
    Json next{};      // the saved axis entering it, or null
    std::vector<Uuid> order_before{};
    std::vector<Uuid> order_after{};
    Version before{};
    Version after{};
    friend bool operator==(const AxisEdit&, const AxisEdit&) = default;

    AxisEdit inverse() const;
};

Json axis_edit_to_json(const AxisEdit& edit);
std::expected<AxisEdit, ApplicationError> decode_axis_edit(Json value);

class PlotAxesFeature : public structural::PageRecordFeature {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    application::Outcome read_published(std::string_view operation, const Json& document,
                                        const application::SnapshotRef& snapshot,
                                        Json arguments) const override;
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const Json& document, application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk::structural
