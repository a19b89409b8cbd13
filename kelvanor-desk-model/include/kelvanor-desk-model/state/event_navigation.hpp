#pragma once
// Moving the shared cursor to an event: the event's time in its outing's file is found inside
// one of that outing's laps, and the cursor jumps there through that lap, with the lap's
// comparison offset when it is selected (none when it is not). A lap that cannot place the event
// on the cursor's axis (track distance without a track) moves the cursor to the time axis first.

#include <optional>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct EventLap {
    kui::Entity<RevisionedLap> lap;
    kui::Entity<LoadedOuting> outing;
    double position = 0;  // the event's sample position within the lap
};

// `source` is the event's telemetry source, `event_time` its time in the source's file.
std::optional<EventLap> find_event_lap(const application::Uuid& source, double event_time,
                                       const kui::App& app);
// False when no loaded lap holds the event (nothing moves then).
bool jump_to_event(const application::Uuid& source, double event_time, kui::App& app);

}  // namespace kelvanor::desk
