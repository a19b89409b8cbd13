#pragma once
// The "widget_channels" feature: `configure` changes one channel slot of an existing widget (its
// channel, display unit or smoothing) while the widget keeps its identity, its other settings
// and its other channels. Which slots a widget has is its kind's (widgets/widget_channel_slots).
// The change is staged as one widget channel edit: the widget, the slot, the kind, the slot's
// saved channel before and after, and the page before and after; its inverse (the two sides
// exchanged) undoes it exactly.

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk::structural {

struct WidgetChannelEdit {
    Uuid target{};
    std::uint64_t slot = 0;
    std::string kind{};
    Json previous{};
    Json next{};
    Version before{};
    Version after{};
    // The script library a script channel was bound against; every preparation step and the
    // commit refuse once the registry holds another (root/script_library_identity). None for
    // the other channel forms and for recovery.
    LibraryScripts library{};

    WidgetChannelEdit inverse() const;
};

Json widget_channel_edit_to_json(const WidgetChannelEdit& edit);
std::expected<WidgetChannelEdit, ApplicationError> decode_widget_channel_edit(Json value);

class WidgetChannelsFeature : public structural::PageRecordFeature {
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
