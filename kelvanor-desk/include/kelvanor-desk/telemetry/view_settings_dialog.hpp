#pragma once
// The settings of a plot or widget in a large dialog on the window's root, sized from the window:
// at most 1200 px wide (in units of the root size over 14) and 16 such units from each edge.

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/telemetry/view_settings.hpp"

#include "orsolt-ui/root/root.hpp"

namespace kelvanor::desk {

struct ViewSettingsDialogCapture {
    kui::Entity<ViewSettings> settings;
};

struct ViewSettingsDialogSize {
    float width_px = 0;
    float height_px = 0;
    float margin_px = 0;
};

// For a window whose rem is `rem_px` pixels and whose viewport is `viewport`.
ViewSettingsDialogSize view_settings_dialog_size(float rem_px, kui::Size viewport);

// With `content`, the panel shows its editor and preview, and Done writes the working copy back.
void open_view_settings_dialog(SettingsTarget target, ViewSettingsArguments arguments,
                               kui::Window& window, kui::App& app,
                               std::optional<ViewSettingsContent> content = std::nullopt);

DialogForm view_settings_dialog_form(const ViewSettingsDialogCapture& capture, kui::Window& window,
                                     kui::App& app);
// Fills the dialog's content container with the settings view.
orsolt::ui::DialogContent view_settings_dialog_content(const ViewSettingsDialogCapture& capture,
                                                       orsolt::ui::DialogContent container);

}  // namespace kelvanor::desk
