#pragma once
// The window's notification layer: the theme's placement, moved aside for an open sheet.

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/sheet/sheet.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

#include <optional>

namespace orsolt::ui {

// An open sheet beside the notifications: its edge and its size across that edge.
struct SheetBeside {
    SheetPlacement placement;
    kui::DefiniteLength size;
};

// The notification layer's frame: absolutely placed in its corner (the centre places with
// automatic side margins), with a margin of the sheet's size on the sheet's side.
kui::Div notification_layer_frame(NotificationPlacement corner, std::optional<SheetBeside> sheet);

}  // namespace orsolt::ui
