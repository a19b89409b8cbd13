#pragma once
// The app-wide answers to the lap keys: moving the highlight through the selected laps, swapping
// the highlighted lap for its outing's next or previous lap, and nudging it along the cursor's
// axis. They act on the one lap selection, whichever window the keys were pressed in.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the six lap actions with their app-wide handlers; needs the lap selection and the
// cursor installed.
void install_lap_highlight_actions(kui::App& app);

// The share of the visible axis range one nudge moves the highlighted lap by.
inline constexpr double lap_nudge_share = 0.0025;

// The highlighted lap is replaced in place by the next (or, with a negative step, previous) lap
// of its outing that is not already selected, wrapping around the outing's laps. Nothing for an
// optimal lap, a lap without outing, or when every other lap is selected.
void cycle_highlighted_lap(kui::App& app, int step);
// Moves the highlighted lap by the share (negative: left) of the visible axis range.
void nudge_highlighted_lap(kui::App& app, double share);

}  // namespace kelvanor::desk
