#pragma once
// What each entry of a popup menu holds in its row: the leading icon cell, the label, the
// shortcut and the check of a command, a custom row's own content, a submenu's label and
// chevron, a heading's muted text and a separator's line; and the look every row shares.

#include "orsolt-ui/menu/menu_item.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

#include "ui-framework/focus.hpp"
#include "ui-framework/style.hpp"

#include <optional>
#include <vector>

namespace orsolt::ui {

// What the rows of one menu share, judged once per frame.
struct MenuRowLook {
    // Every row keeps a leading icon cell (empty where it has none), so the labels line up.
    bool icon_column = false;
    bool check_on_right = false;
    bool link_icons = true;
    // Where the shortcuts of the entries' actions are looked up first.
    std::optional<kui::FocusHandle> action_context;
};

// Whether the rows keep a leading icon cell: when any entry shows an icon, or a check there.
bool has_icon_column(const std::vector<PopupMenuItem>& items, bool check_on_right);

// The look every row shares: one 20 px line of text, the chip's corners for its lit fill, the
// menu's side padding and none above or below, its children centred on the row's middle.
kui::StyleRefinement menu_row_style();

// Puts the content of `entry` into its row. The icon an entry carries is moved out of it.
void fill_menu_row(MenuItemElement& row, PopupMenuItem& entry, const MenuRowLook& look,
                   kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
