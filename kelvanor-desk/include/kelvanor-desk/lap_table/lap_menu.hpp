#pragma once
// The context menu of a lap row: "Export" (the lap as a native file, through the save dialog),
// "Upload Lap" (to the cloud, while an upload can start there) and "Create Track from Lap" (the
// track editor opens on a new track drawn from the lap's own path; a lap that cannot be read
// opens nothing).

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

namespace kelvanor::desk {

inline constexpr const char* lap_menu_export = "Export";
inline constexpr const char* lap_menu_upload = "Upload Lap";
inline constexpr const char* lap_menu_create_track = "Create Track from Lap";

orsolt::ui::PopupMenu lap_context_menu(orsolt::ui::PopupMenu menu, LapHandle lap,
                                       const kui::App& app);

// Opens the track editor on a new track drawn from the lap's path; false when the lap cannot be
// read.
bool create_track_from_lap(const LapHandle& lap, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
