#pragma once
// Small controls the files panel draws: a text button, an icon button and a check box, each
// with an accessible role and label so they can be found and pressed as a person would.

#include <functional>
#include <string>

#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::files_panel_controls {

using Press = std::function<void(kui::Window&, kui::App&)>;

kui::Div text_button(kui::ElementId id, std::string label, kui::SharedString icon, Press press,
                     kui::App& app);
// The icon takes the theme entry `icon_color` (the support colour unless told otherwise).
kui::Div icon_button(kui::ElementId id, kui::SharedString icon, std::string tooltip, bool enabled,
                     Press press, kui::App& app,
                     std::size_t icon_color = orsolt::ui::theme_entry::support);
// Draws a button pressed: toggled on, filled with the selected tool's colour.
kui::Div shown_selected(kui::Div button);
kui::Div check_box(kui::ElementId id, std::string label, bool checked,
                   std::function<void(bool, kui::App&)> change, kui::App& app);

}  // namespace kelvanor::desk::files_panel_controls
