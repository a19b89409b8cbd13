#pragma once
// The lap that goes with the current track into its editor, for the braking and lift markers and
// the pedal colours of its outline: the lap selection's reference when it is a recorded lap, else
// the first complete lap (one from finish to finish that grows no more) of the
// enabled outings, in panel order and lap order.

#include "telemetry-lib/laps/lap.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// None while no lap fits.
telemetry::LapPtr track_editing_lap(const kui::App& app);

}  // namespace kelvanor::desk
