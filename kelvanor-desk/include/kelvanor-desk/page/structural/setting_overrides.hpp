#pragma once
// The "setting_overrides" feature: a page's own values for the settings its scripts read.
// `inspect` shows a page's overrides beside the global values and what the page's scripts read;
// `set` and `remove` change one override, revision-checked and staged as the page before and
// after (the assistant's undo record), so the scripts on the page read the new values once the
// page takes its new configuration.

#include <vector>

#include "kelvanor-desk/page/structural/page_record_feature.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk::structural {

struct SettingOverridesEdit {
    Version before{};
    Version after{};
    friend bool operator==(const SettingOverridesEdit&, const SettingOverridesEdit&) = default;

    SettingOverridesEdit inverse() const { return {.before = after, .after = before}; }
};

// The global values of the snapshot's "script_settings" area; none when they are not published
// or do not read.
telemetry::scripting::ScriptSettings published_global_script_settings(
    const application::PublishedSnapshot& snapshot);

Json setting_overrides_edit_to_json(const SettingOverridesEdit& edit);
std::expected<SettingOverridesEdit, ApplicationError> decode_setting_overrides_edit(Json value);

class SettingOverridesFeature : public structural::PageRecordFeature {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "workspace"; }
    application::Outcome read_published(std::string_view operation, const Json& document,
                                        const application::SnapshotRef& snapshot,
                                        Json arguments) const override;
    application::ChangeOutcome mutate_publication(
        const Json& document, application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const Json& document, application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk::structural
