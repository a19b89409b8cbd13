#pragma once
// The bar across the top of a widget and of the video panel: the kit's header row, 48 px high
// with 8 px padding on every side; the caller adds the drag tile, title and actions.

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

kui::Div widget_header_bar();

}  // namespace kelvanor::desk
