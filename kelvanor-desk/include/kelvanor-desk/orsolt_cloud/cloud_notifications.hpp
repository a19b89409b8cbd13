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

// The kit notification of operation `id` with `content`: one card per operation, replaced as the
// operation goes on. While it runs, the card holds the operation's progress content
// ("cloud-operation-progress") with a "Cancel" button when `cancel` is given; once it ended, its
// result content ("cloud-operation-success", "-error" with the failure in the user's words, or
// "-cancelled") with an "Open" button when the outcome has a page in the web app.
orsolt::ui::Notification cloud_operation_notification(std::uint64_t id,
                                                      const CloudNotificationContent& content,
                                                      std::optional<CloudCancel> cancel);

}  // namespace kelvanor::desk
