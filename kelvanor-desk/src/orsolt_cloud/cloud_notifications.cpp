#include "kelvanor-desk/orsolt_cloud/cloud_notifications.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

struct CloudOperationNotificationKey {};

}  // namespace

const std::string& CloudNotificationContent::label() const {
    return std::visit([](const auto& s) -> const std::string& { return s.label; }, state);
}

std::string CloudNotificationContent::shown_message() const {
    if (const auto* progress = std::get_if<CloudProgress>(&state))
        return progress->cancel_requested ? "Cleaning up..." : progress->message;
    return std::get<CloudOutcome>(state).message;
}

float CloudNotificationContent::shown_progress() const {
    if (const auto* progress = std::get_if<CloudProgress>(&state))
        return std::clamp(progress->progress, 0.f, 100.f);
    return 100.f;
}

orsolt::ui::Notification cloud_operation_notification(std::uint64_t id,
                                                      const CloudNotificationContent& content) {
    auto notification = orsolt::ui::Notification::make()
                            .with_key(typeid(CloudOperationNotificationKey),
                                      cloud_operation_id_prefix + std::to_string(id))
                            .with_title(kui::SharedString(content.label()))
                            .with_message(kui::SharedString(content.shown_message()));
    if (const auto* outcome = std::get_if<CloudOutcome>(&content.state))
        return std::move(notification).with_kind(outcome->kind);
    // A running operation stays until it ends.
    return std::move(notification).with_auto_hide(false);
}

}  // namespace kelvanor::desk
