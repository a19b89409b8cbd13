#pragma once
// A new track drawn from one recorded lap: its outline is the lap's GPS trace (every whole sample
// of the lap that has a position, in order), starting at the lap's first position, with sector
// "S1" there and one more shortly before each later heavy braking zone of the lap; no name yet.
// Opened in the track editor, saved, it becomes the active track.

#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::desk {

// The GPS positions of the lap's whole samples, in order.
std::vector<telemetry::Point> lap_gps_trace(const telemetry::Lap& lap);

// An editor for a new track over the lap's trace; without a position it opens empty, with its
// one row at point 0, and cannot be saved.
PreparedTrackEditor prepare_track_editor_from_lap(const telemetry::Lap& lap);

// An existing track's editor given a lap driven on it (or none): the outline's pedal colours
// from the lap's samples nearest along it (none without a lap: every point "neither") and the
// lap's braking and lift onsets as distances along the track.
void lay_lap_over_track(PreparedTrackEditor& prepared, const telemetry::Lap* lap);

// The editor over the lap, as a dialog of the window, saving to a track file.
kui::Entity<TrackEditor> open_track_editor_on_lap(const telemetry::Lap& lap, kui::Window& window,
                                                  kui::App& app);

}  // namespace kelvanor::desk
