#pragma once
// The track editor opened as a dialog on the window's root: "Create Track" for a new track from
// loaded data, "Edit Track" for a track file, with Cancel, Save As and (with a file) Save. The
// dialog closes only through Cancel, its close button or the editor after a successful save.

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "telemetry-lib/laps/lap.hpp"

#include "orsolt-ui/root/root.hpp"

namespace kelvanor::desk {

inline constexpr float track_editor_width_rems = 820.f / 14.f;
inline constexpr float track_editor_height_rems = 620.f / 14.f;

// What the dialog's builder holds while the dialog is open.
struct TrackEditorDialogCapture {
    kui::Entity<TrackEditor> editor;
    bool editing_existing_track = false;
};

// The editor shown in the dialog.
kui::Entity<TrackEditor> open_track_editor_dialog(PreparedTrackEditor prepared, kui::Window& window,
                                                  kui::App& app);

// The editor over the track in use ("Edit Track"): its outline, sectors and rotation, saving to
// the file it came from, with the markers and pedal colours of a lap driven on it when one is
// given. Nothing opens without a current track or one without an outline.
std::optional<kui::Entity<TrackEditor>> open_current_track_editor(
    kui::Window& window, kui::App& app, const telemetry::Lap* lap = nullptr);

// Run at every render, so the buttons follow the editor's save state.
DialogForm track_editor_dialog_form(const TrackEditorDialogCapture& capture, kui::Window& window,
                                    kui::App& app);

}  // namespace kelvanor::desk
