#pragma once
// The samples drawn from the gallery's own states: the text fields and the number input, the
// dropdown and right-click menus over one sample menu, the calendar and the code editor.

#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

#include "ui-framework/div.hpp"

namespace orsolt::ui {

// The fields section: the text fields with the number input and the validation block, the
// selects, comboboxes and menu fields, the notes field and the caption under them.
kui::Div field_samples(const Gallery& gallery, kui::Window& window, kui::App& app);
// The menu both menu samples open: a label, a checked and a disabled item, a separator and a
// two-level submenu; every clickable entry posts a notification.
PopupMenu gallery_sample_menu(PopupMenu menu, kui::Window& window, kui::App& app);
// The menu the menu field opens: two laps (the first checked), a separator and two actions.
PopupMenu gallery_lap_menu(PopupMenu menu, kui::Window& window, kui::App& app);
// The "Menu and submenus" dropdown button and the right-click area.
kui::Div menu_samples(kui::Window& window, kui::App& app);
kui::Div calendar_sample(const Gallery& gallery, kui::Window& window, kui::App& app);
kui::Div lua_editor_sample(const Gallery& gallery, kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
