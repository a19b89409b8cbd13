/*
 * Tells whether the app's state rules out a context change, and picks the message for a channel
 * that changed or was not ready.
 */
#include "kelvanor-desk/state/context_change.hpp"

#include "kelvanor-desk/lap_data/selected_laps.hpp"

namespace kelvanor::desk {

// Needs exactly one window, so no window blocks as well as two do. An app without LiveLapRoles
// counts as having no live outing.
bool assistant_context_blocked(const kui::App& app) {
    const auto* roles = app.try_global<LiveLapRoles>();
    const bool live = roles != nullptr && !roles->live_outings.empty();
    return app.windows().size() != 1 || live;
}

std::string_view channel_changed_message(PreparationKind kind) {
    switch (kind) {
        case PreparationKind::selection:
            return "A channel changed during selection preparation.";
        case PreparationKind::reference:
            return "A channel changed during reference preparation.";
        case PreparationKind::unit:
            return "A channel changed during unit preparation.";
        // Leaves the switch to share the final return, which also serves a value outside the
        // enumerators.
        case PreparationKind::axis:
            break;
    }
    return "A channel changed during axis preparation.";
}

std::string_view channel_not_ready_message(PreparationKind kind) {
    if (kind == PreparationKind::selection)
        return "A channel is not ready for selection preparation.";
    return "A channel is not ready for a context change.";
}

}  // namespace kelvanor::desk
