#pragma once
// A translucent bar of header items drawn over a view's content: the kit's widget panel with the
// floating background and corners, holding each item as the header's icon button, in order. With
// no items it is an empty bar that still shows its background.

#include <vector>

#include "kelvanor-desk/widgets/responsive_widget_header.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

kui::AnyElement floating_item_bar(const std::vector<HeaderAction>& items, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
