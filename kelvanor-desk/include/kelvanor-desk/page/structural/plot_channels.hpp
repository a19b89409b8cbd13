#pragma once
// The "plot_channels" feature: the traces of one plot axis changed without rebuilding the plot.
// `add` binds a new trace to a channel, `configure` changes a trace's channel, display unit or
// smoothing, `remove` takes a trace off (its axis stays), `reorder` puts an axis's traces in a
// new order, and `units` lists the display-unit labels. Each change is checked against the
// published workspace and staged as one trace-channel edit: the axis, the trace, its position,
// its configuration before and after, the axis's trace order before and after, and the page
// before and after; its inverse (the two sides exchanged) undoes it exactly.

#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk::structural {

struct TraceChannelEdit {
    Uuid axis{};
    Uuid target{};  // the trace; the axis for a reorder
    std::uint64_t index = 0;
    bool reorder = false;
    Json previous{};  // the trace's saved configuration before, or null
    Json next{};      // and after, or null
    std::vector<Uuid> order_before{};
    std::vector<Uuid> order_after{};
    Version before{};  // the page
    Version after{};
    // The script library a library channel of the change was resolved in; null without one.
    LibraryScripts library{};
    friend bool operator==(const TraceChannelEdit&, const TraceChannelEdit&) = default;

    TraceChannelEdit inverse() const;
};

Json trace_channel_edit_to_json(const TraceChannelEdit& edit);
std::expected<TraceChannelEdit, ApplicationError> decode_trace_channel_edit(Json value);

class PlotChannelsFeature : public structural::PageRecordFeature {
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
