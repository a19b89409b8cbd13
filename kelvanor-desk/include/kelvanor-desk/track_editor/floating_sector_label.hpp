#pragma once
// The track editor's floating sector label: over the map, beside the start of the sector being
// dragged, else the one under the pointer (its handle or its list row), else the one whose
// position form is open, it tells the sector's number and how far its start lies before the next
// braking or lift point. Nothing is drawn without such a point ahead or when the start lies
// outside the map as it is shown.

#include "ui-framework/element.hpp"

#include <cstddef>
#include <optional>

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

class TrackEditor;

// The row the label is for: the dragged one, else the hovered one, else the position target.
std::optional<std::size_t> labelled_sector(const TrackEditor& editor);

// The label, placed in the map area's coordinates; none when it is not shown.
std::optional<kui::AnyElement> floating_sector_label(const TrackEditor& editor, kui::Window& window,
                                                     kui::App& app);

}  // namespace kelvanor::desk
