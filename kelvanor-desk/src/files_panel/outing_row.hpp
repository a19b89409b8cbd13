#pragma once
// One loaded outing drawn as a row of the files panel: a header with the enable check box, the
// outing's name, its lap count, its colour and the accordion toggle, for a live outing its
// connection's status and follow button, and below them, while expanded, the outing's lap table.

#include <chrono>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"

namespace kelvanor::desk {

// The expand and collapse animation.
inline constexpr auto outing_toggle_duration = std::chrono::milliseconds(150);

kui::AnyElement render_outing_row(const kui::Entity<LoadedOuting>& outing, const FilesPanel& panel,
                                  kui::WeakEntity<FilesPanel> panel_entity, kui::Window& window,
                                  kui::App& app);
// The lap table's inputs for an outing: its laps, then its optimal lap when it has two laps or
// more and one exists.
LapTable outing_lap_table(const kui::Entity<LoadedOuting>& outing, const FilesPanel& panel,
                          const kui::App& app);
// The expanded lap table's height: the header and one row per lap (and the optimal row), with
// a little room below, and a divider before the optimal row.
float outing_content_height_rems(std::size_t laps, bool optimal_row);
// Flips `expanded` and restarts the animation.
void toggle_outing_expanded(kui::App& app, const kui::Entity<LoadedOuting>& outing);

}  // namespace kelvanor::desk
