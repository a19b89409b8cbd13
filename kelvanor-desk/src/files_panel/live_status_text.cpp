/*
 * Turns a live connection's state and the row's follow flags into the texts, icon and flags that
 * an outing's row shows, computed from the arguments alone.
 */
#include "files_panel/live_status_text.hpp"

namespace kelvanor::desk {

namespace {

using Kind = live_telemetry::LiveConnectionState::Kind;

const char* label_of(Kind kind) {
    switch (kind) {
        case Kind::connecting:
            return "Connecting";
        case Kind::waiting_for_checkpoint:
            return "Waiting for telemetry";
        case Kind::receiving:
            return "Live";
        case Kind::reconnecting:
            return "Reconnecting";
        case Kind::disconnected:
        case Kind::error:
            return "Disconnected";
        case Kind::finished:
            return "Finished";
    }
    // Reached only by a value outside the listed kinds.
    return "Disconnected";
}

}  // namespace

LiveStatusText live_status_text(const live_telemetry::LiveConnectionState& state) {
    std::string label = label_of(state.kind);
    // A failure without a message falls through, so its tooltip repeats "Disconnected" instead of
    // being blank.
    if (state.kind == Kind::error && !state.message.empty())
        return {.label = std::move(label), .tooltip = state.message};
    // Copied before the label is moved away below.
    std::string tooltip = label;
    return {.label = std::move(label), .tooltip = std::move(tooltip)};
}

LiveFollowButton live_follow_button(bool following, bool drives_cursor, bool outing_enabled,
                                    const live_telemetry::LiveConnectionState& state) {
    // A plain disconnect does not count as ended: it shares its label with a failure, but the
    // button stays enabled if the outing is.
    const bool ended = state.kind == Kind::finished || state.kind == Kind::error;
    // Driving the cursor matters only while following; otherwise the button is a plain,
    // unhighlighted play.
    const bool driving = following && drives_cursor;
    std::string tooltip = driving     ? "Pause live following (driving cursor)"
                          : following ? "Pause live following"
                                      : "Follow live telemetry";
    return {.icon = following ? "icons/figma-pause.svg" : "icons/figma-play.svg",
            .tooltip = std::move(tooltip),
            .enabled = outing_enabled && !ended,
            .highlighted = driving};
}

}  // namespace kelvanor::desk
