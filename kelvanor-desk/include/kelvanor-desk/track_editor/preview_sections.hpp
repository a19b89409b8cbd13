#pragma once
// The headed sections of the track dialogs' panes: a title in the kit's label style over a short
// description in the supporting text style.

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

// A section's title across the pane, in the kit's L1 text style and the foreground colour.
kui::Div section_title(const char* text);

kui::Div titled_section(const char* title, const char* description, kui::Window& window);

}  // namespace kelvanor::desk
