#pragma once
// The track editor's side-panel list of sector rows, in row order.

#include <cstddef>
#include <optional>

#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

// One row per sector: its number "S{}", name input, distance hint, position popover and remove
// button; the focused or dragged row highlighted, each row reporting the pointer over it.
kui::Div render_sector_rows(const TrackEditor& editor, std::optional<std::size_t> focused,
                            const kui::WeakEntity<TrackEditor>& weak, kui::Window& window,
                            kui::App& app);

}  // namespace kelvanor::desk
