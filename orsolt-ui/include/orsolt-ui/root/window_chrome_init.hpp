#pragma once
// The window chrome's part of the kit's start: the Tab, copy, dialog and sheet key bindings and
// the app-wide focus trap registry. Runs once, before any window opens.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

void init_window_chrome(kui::App& app);

}  // namespace orsolt::ui
