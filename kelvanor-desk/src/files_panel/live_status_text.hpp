#pragma once
// What a live outing's row says about its connection: a short label for the state and a
// tooltip. A failed connection reads as disconnected, its reason left to the tooltip so the
// row stays one line.

#include <string>
#include <string_view>

#include "kelvanor-desk/live_telemetry/controller.hpp"

namespace kelvanor::desk {

struct LiveStatusText {
    std::string label;
    std::string tooltip;
    friend bool operator==(const LiveStatusText&, const LiveStatusText&) = default;
};

LiveStatusText live_status_text(const live_telemetry::LiveConnectionState& state);

// The row's play/pause button: play while not following, pause while following (highlighted
// while its following drives the cursor). It cannot be pressed on a disabled outing nor once
// the session finished or failed.
struct LiveFollowButton {
    const char* icon = nullptr;
    std::string tooltip;
    bool enabled = false;
    bool highlighted = false;
    // The icons are compared by their paths, not by where their texts lie.
    friend bool operator==(const LiveFollowButton& a, const LiveFollowButton& b) {
        const auto path = [](const char* icon) { return std::string_view(icon ? icon : ""); };
        return path(a.icon) == path(b.icon) && a.tooltip == b.tooltip && a.enabled == b.enabled &&
               a.highlighted == b.highlighted;
    }
};

LiveFollowButton live_follow_button(bool following, bool drives_cursor, bool outing_enabled,
                                    const live_telemetry::LiveConnectionState& state);

}  // namespace kelvanor::desk
