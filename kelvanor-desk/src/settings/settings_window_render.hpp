#pragma once
// The Settings dialog's form, built anew at every render from the window's state.

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"

namespace kelvanor::desk {

DialogForm settings_form(const SettingsViewRef& view, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
