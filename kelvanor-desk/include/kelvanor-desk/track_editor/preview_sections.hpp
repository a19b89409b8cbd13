#pragma once
// The headed sections of the track dialogs' panes: a title over a short description in the
// supporting text style.

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

kui::Div titled_section(const char* title, const char* description, kui::Window& window);

}  // namespace kelvanor::desk
