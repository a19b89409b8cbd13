#pragma once
// Small controls the files panel draws: a text button, an icon button and a check box, each
// with an accessible role and label so they can be found and pressed as a person would.

#include <functional>
#include <string>

#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::files_panel_controls {

using Press = std::function<void(kui::Window&, kui::App&)>;

// What a text button may show beside its label: the key binding of its command, drawn after the
// label in the muted colour; a tooltip; and whether it can be pressed (a disabled button is
// greyed and ignores clicks).
struct TextButtonExtras {
    std::string keys{};
    std::string tooltip{};
    bool enabled = true;
};
kui::Div text_button(kui::ElementId id, std::string label, kui::SharedString icon, Press press,
                     kui::App& app, TextButtonExtras extras = {});
// The icon takes the theme entry `icon_color` (the support colour unless told otherwise).
kui::Div icon_button(kui::ElementId id, kui::SharedString icon, std::string tooltip, bool enabled,
                     Press press, kui::App& app,
                     std::size_t icon_color = orsolt::ui::theme_entry::support);
// A tooltip of `text` with the key binding `keys` at its right, as the kit draws an action's.
kui::TooltipBuilder keyed_tooltip(std::string text, std::string keys);
// Draws a button pressed: toggled on, filled with the selected tool's colour.
kui::Div shown_selected(kui::Div button);
kui::Div check_box(kui::ElementId id, std::string label, bool checked,
                   std::function<void(bool, kui::App&)> change, kui::App& app);

}  // namespace kelvanor::desk::files_panel_controls
