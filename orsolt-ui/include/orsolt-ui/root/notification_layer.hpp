#pragma once
// Where a window's notifications sit: six corners and edges, by the codes the slide animation
// shares. The theme's own placement setting knows fewer places; notification_corner maps it.

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

#include <cstdint>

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

// The window's notification cards as the notification layer shows them: a column from the theme's
// top and right margins, oldest first.
kui::AnyElement notification_list_element(const kui::Entity<NotificationList>& list,
                                          kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
