#pragma once
// Where a window's notifications sit: six corners and edges, by the codes the slide animation
// shares. The theme's own placement setting knows fewer places; notification_corner maps it.

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/sheet/sheet.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

#include <cstdint>
#include <optional>

namespace orsolt::ui {

enum class NotificationCorner : std::uint8_t {
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
    TopCenter = 4,
    BottomCenter = 5,
};

NotificationCorner notification_corner(const Theme& theme);

// An open sheet beside the notifications: its edge and its size across that edge.
struct SheetBeside {
    SheetPlacement placement;
    kui::DefiniteLength size;
};

// The notification layer's frame: absolutely placed in its corner (the centre places with
// automatic side margins), with a margin of the sheet's size on the sheet's side.
kui::Div notification_layer_frame(NotificationCorner corner, std::optional<SheetBeside> sheet);

// The window's notification cards as the notification layer shows them: a column from the theme's
// top and right margins, oldest first.
kui::AnyElement notification_list_element(const kui::Entity<NotificationList>& list,
                                          kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
