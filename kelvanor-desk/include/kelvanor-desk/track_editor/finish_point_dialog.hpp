#pragma once
// The finish point dialog of a new track ("Choose Finish Point"): the preview of one outing with
// its coordinates, and a footer with the lap count and "Create", which opens the track editor on
// the fastest complete lap the chosen point gives and closes the dialog.

#include "kelvanor-desk/track_editor/finish_point_modal.hpp"

namespace kelvanor::desk {

inline constexpr float finish_point_dialog_width_rems = 820.f / 14.f;
inline constexpr float finish_point_dialog_height_rems = 620.f / 14.f;
inline constexpr const char* finish_point_create_id = "finish-point-create";

// Opens the dialog over the outing's file; `open_editor` defaults to the track editor on the lap.
kui::Entity<FinishPointModal> open_finish_point_dialog(telemetry::FileHandle file,
                                                       kui::Window& window, kui::App& app,
                                                       OpenEditorOnLap open_editor = {});

}  // namespace kelvanor::desk
