/*
 * Carries lap details preferences from an editor to their owner and gives them a JSON form.
 * Applying compares the edited and current preferences, settles pending history, stores the new
 * value and asks for a refresh. A separate function publishes metrics and sort to an owner
 * directly, without an editor or history.
 */
#include "kelvanor-application/settings/lap_details_settings_target.hpp"

namespace kelvanor::application {

Json LapDetailsPreferenceData::to_json_value() const {
    Json object = Json::object();
    object["metrics"] = Json(metrics);
    if (sort) {
        Json sorted = Json::object();
        sorted["column"] = sort->column;
        sorted["descending"] = sort->descending;
        object["sort"] = std::move(sorted);
    } else {
        // Written as an explicit null, so the member is present whether or not a sort is set.
        object["sort"] = nullptr;
    }
    return object;
}

LapDetailsSettingsTarget::LapDetailsSettingsTarget(std::shared_ptr<LapDetailsOwner> owner,
                                                   std::shared_ptr<LapDetailsEditor> editor,
                                                   std::shared_ptr<WorkspaceHistory> history)
    : owner_(std::move(owner)),
      editor_(std::move(editor)),
      history_(std::move(history)),
      identity_(Uuid::random_v4()) {}

void LapDetailsSettingsTarget::apply() {
    const SharedLapDetailsPreferences edited = editor_->preferences();
    const SharedLapDetailsPreferences current = owner_->preferences();
    // Compared by content through JSON, since two distinct objects may hold equal preferences.
    // Equal content leaves history untouched and schedules no refresh.
    if (edited->to_json_value() == current->to_json_value()) {
        return;
    }
    // Done before the owner changes, so the pending checkpoint is committed ahead of this edit.
    // History is optional.
    if (history_) {
        history_->commit_pending_checkpoint();
    }
    owner_->set_preferences(edited);
    owner_->schedule_refresh();
}

void LapDetailsSettingsTarget::close() {
    if (editor_->is_open()) {
        editor_->close_now();
    }
}

void publish_lap_details_preferences(LapDetailsOwner& owner, std::vector<Json> metrics,
                                     std::optional<LapDetailsSort> sort) {
    owner.set_preferences(std::make_shared<const LapDetailsPreferenceData>(
        LapDetailsPreferenceData{std::move(metrics), std::move(sort)}));
    owner.schedule_refresh();
}

}  // namespace kelvanor::application
