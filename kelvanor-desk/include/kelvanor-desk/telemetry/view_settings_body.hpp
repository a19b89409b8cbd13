#pragma once
// The body of the view settings panel: the settings area and the preview area, below or beside
// each other as the window allows, parted by a split line the user drags. The drag moves reach
// the panel's on_split_drag with the body's place in the window as it was last laid out.

#include <functional>
#include <memory>
#include <optional>
#include "kelvanor-desk/telemetry/view_settings_split.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// The payload of a drag of the split line; it carries nothing.
struct SplitDrag {};

// What of the pointer reaches the preview through its cover: nothing; only the wheel, so that
// a list scrolls; or everything, for the views the user moves about in the preview.
enum class PreviewPointer { blocked, wheel_only, passes };

// Listeners that a cover blocking the pointer carries itself, so that one part of the view under
// it stays interactive (a map's viewport).
using PreviewCoverListeners = std::function<void(kui::Div& cover)>;

// The split line of the layout: a 9 px handle straddling the preview area's edge, 4 px of it
// outside; `unit` is one design px in window px.
kui::Div render_split_line(SettingsLayout layout, float unit);

// The preview of the body and what of the pointer reaches it.
struct SettingsPreview {
    kui::AnyElement view;
    PreviewPointer pointer = PreviewPointer::blocked;
    PreviewCoverListeners cover_listeners;
};

// The body with `settings` in its settings area, scrolled by `scroll` beside the kit's
// scrollbar, and `preview` filling the preview box of the layout's size (empty without one),
// under its cover; `placed` takes the body's bounds in window px at every layout.
kui::Div render_view_settings_body(const ViewSettingsGeometry& geometry, float unit,
                                   kui::AnyElement settings, const kui::ScrollHandle& scroll,
                                   std::shared_ptr<kui::Bounds> placed,
                                   std::optional<SettingsPreview> preview = std::nullopt);

}  // namespace kelvanor::desk
