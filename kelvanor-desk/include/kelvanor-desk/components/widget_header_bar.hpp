#pragma once
// A widget's header bar, also the video panel's: the kit's header row, 48 px high with 8 px
// padding on every side and the actions' gap; the caller adds the title and the actions.

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

kui::Div widget_header_bar();

}  // namespace kelvanor::desk
