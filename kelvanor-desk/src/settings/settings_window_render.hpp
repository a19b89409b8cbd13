#pragma once
// The Settings dialog, built anew at every render from the window's state: a header bar with
// the breadcrumb "Settings / <what the content shows>" and the close tile, over the sidebar and
// the content.

#include "kelvanor-desk/settings/settings_window.hpp"
#include "orsolt-ui/dialog/dialog.hpp"

namespace kelvanor::desk {

orsolt::ui::Dialog settings_dialog(const SettingsViewRef& view, orsolt::ui::Dialog dialog,
                                   kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
