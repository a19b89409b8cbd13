#pragma once
// The assistant's reads and changes of the global script settings: the feature
// "script_settings" with "inspect", "export", "set", "remove" and "import". Reads are answered
// from the published area "script_settings"; a change is prepared against that snapshot with
// its forward and inverse edit, then committed on the UI thread only when neither the revision
// nor the values moved since.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"

namespace kelvanor::desk {

inline constexpr const char* script_settings_unpublished_message =
    "Script settings have not been published yet. Retry shortly.";
inline constexpr const char* script_settings_need_snapshot_message =
    "Script settings need a published snapshot.";
inline constexpr const char* script_settings_moved_message =
    "Script settings changed after this action.";
inline constexpr const char* script_settings_changed_during_message =
    "Script settings changed during preparation.";

// The area as the UI thread takes it for publication: the revision and the global set, shared.
struct ScriptSettingsCapture {
    std::uint64_t revision = 0;
    ScriptSettingsSnapshot settings;
};
ScriptSettingsCapture capture_script_settings(const kui::App& app);

// The published value of the area: {"revision", "settings"}; written away from the UI thread.
application::Json publish_script_settings(const ScriptSettingsCapture& capture);

// (revision, set) of a published value.
std::expected<std::pair<std::uint64_t, ScriptSettings>, application::ApplicationError>
read_published_script_settings(const application::Json& published);

// A prepared change: the set it was prepared against and the set to install.
struct ScriptSettingsChange {
    std::uint64_t revision = 0;
    ScriptSettings before{};
    ScriptSettings after{};
    application::Json edit{};     // {"before", "after"} in the map form
    application::Json inverse{};  // the same, swapped
};

// "set", "remove" or "import" against the published value; `recorded_revision` is the one
// the registry recorded for the request.
std::expected<ScriptSettingsChange, application::ApplicationError> prepare_script_settings_change(
    std::string_view operation, application::Json arguments, std::uint64_t recorded_revision,
    const application::Json& published);
// A stored edit applied again (the inverse to take a change back, the forward edit to make it
// again) while the published set is its `before`. No program road calls it: the assistant's
// history, which would, records no script settings change.
std::expected<ScriptSettingsChange, application::ApplicationError> reapply_script_settings_edit(
    const application::Json& edit, const application::Json& published);
// UI thread: (revision after the change, whether the values changed).
std::expected<std::pair<std::uint64_t, bool>, application::ApplicationError>
commit_script_settings_change(const ScriptSettingsChange& change, kui::App& app);

// The inspect view: revision, settings and, per setting name, the library scripts whose number
// inputs read it (from the published "scripts" area).
application::Json inspect_script_settings(const application::Json& published,
                                          const application::Json& scripts);

class ScriptSettingsFeature final : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override {
        return std::string(script_settings_area);
    }
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;
    // Stages "set", "remove" and "import" against the published set; the change rides along as
    // a ScriptSettingsChange, its summary holds the forward and inverse edits.
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    // The changes are not undoable by the assistant: recovery gets the registry's answer "This
    // feature has no recovery adapter."
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
    // Changes are checked against the whole published snapshot; the entry points handed only
    // this feature's document refuse.
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    application::ChangeOutcome recover_publication(
        const application::Json& document, application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk
