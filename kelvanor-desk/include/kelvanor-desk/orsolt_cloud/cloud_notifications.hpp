#pragma once
// What a cloud operation's notification shows: its progress while it runs, then its outcome.

#include "orsolt-ui/notification/notification.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace kelvanor::desk {

struct CloudProgress {
    std::string label;
    std::string message;
    std::optional<std::string> detail = std::nullopt;
    float progress = 0;  // percent; drawn clamped to 0-100
    bool cancel_requested = false;
    // A download from the cloud; else an upload to it.
    bool download = false;
};

struct CloudOutcome {
    orsolt::ui::NotificationKind kind = orsolt::ui::NotificationKind::Success;
    std::string label;
    std::string message;
    // The web app's page of what a finished upload made, behind the card's "Open".
    std::optional<std::string> open_url = std::nullopt;
    bool download = false;
};

struct CloudNotificationContent {
    std::variant<CloudProgress, CloudOutcome> state;

    const std::string& label() const;
};

inline constexpr const char* cloud_operation_id_prefix = "cloud-operation-";

// Asks for the operation to be cancelled.
using CloudCancel = std::function<void(kui::App&)>;

// The card's Cancel button: its element id ("cancel-cloud-download-notification-{resource id}"
// for a download, "cancel-cloud-upload-notification-{operation id}" for an upload) and what it
// does.
struct CloudCancelButton {
    std::string id;
    CloudCancel cancel;
};

// The element ids of the cards' Cancel buttons.
std::string cancel_download_button_id(const std::string& resource_id);
std::string cancel_upload_button_id(std::uint64_t operation_id);

// What an operation's card draws. The card reads it at every draw, so a later step of the
// operation changes the card where it stands instead of stacking a new one over the others.
struct CloudOperationView {
    CloudNotificationContent content;
    std::optional<CloudCancelButton> cancel;
};

// The kit notification of operation `id`, drawing `view`: one card per operation. While it runs,
// the card holds the operation's progress content ("cloud-operation-progress") with a "Cancel"
// button when the view has a cancel; once it ended, its result content
// ("cloud-operation-success", "-error" with the failure in the user's words, or "-cancelled")
// with an "Open" button (external-link icon, id "open-cloud-operation-{address}") when the
// outcome has a page in the web app.
orsolt::ui::Notification cloud_operation_notification(std::uint64_t id,
                                                      kui::Entity<CloudOperationView> view);

}  // namespace kelvanor::desk
