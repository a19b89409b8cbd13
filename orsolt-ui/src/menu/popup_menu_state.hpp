#pragma once
// What an open menu does with the state it keeps from frame to frame: the keys' moves over its
// rows, the submenu shown beside a row, the way back from a submenu to its parent, choosing a
// row and closing.

#include "orsolt-ui/menu/popup_menu.hpp"

#include <cstddef>
#include <optional>

namespace orsolt::ui {

using MenuEntity = kui::Entity<PopupMenu>;
using WeakMenu = kui::WeakEntity<PopupMenu>;

// The submenu shown beside a row of `menu`: the one whose row is selected, a disabled row's too
// (the pointer selects every row; only the keys pass disabled ones by).
std::optional<MenuEntity> shown_submenu(const PopupMenu& menu);
// Where `menu` opens its submenus this frame, from its box of the frame before: to the left when
// a menu of its widest size would leave the window on the right, upwards when its own height
// already does at the bottom.
void place_submenus(PopupMenu& menu, const kui::Window& window);
bool opens_left(const PopupMenu& menu);

// "up" and "down": the next row the keys reach, scrolled into view; a submenu row reached shows
// its submenu, and another row hides the one shown before.
void move_selection(const WeakMenu& menu, bool down, kui::Window& window, kui::App& app);
// "left" and "right": towards the side the menu opens its submenus on, the selected submenu
// takes the keys with its first row selected; away from it, the selected submenu forgets its
// selection. An arrow pointing back at the parent (away from the side the parent opens its
// submenus on) then returns the keys to it, whatever it did here. A menu without parent leaves
// an arrow it had no use for to the views around it.
void move_sideways(const WeakMenu& menu, bool rightwards, kui::Window& window, kui::App& app);
// Selects row `index`, showing its submenu if it holds one; `with_keys` also selects the
// submenu's first row and moves the keys into it. False when the row holds no submenu that can
// open.
bool open_submenu_at(const WeakMenu& menu, std::size_t index, bool with_keys, kui::Window& window,
                     kui::App& app);
// "enter" and a click on a row: an enabled command or custom row runs its handler and the menu
// dismisses itself. Other rows do nothing.
void confirm_selected(const WeakMenu& menu, kui::Window& window, kui::App& app);
// "escape", a press outside and a chosen row: nothing while a submenu entry is selected (its
// submenu keeps the menu open); otherwise the menu tells it is dismissed, gives the focus to its
// action context, and passes the dismissal on to its parent, which follows the same rule.
void dismiss(const WeakMenu& menu, kui::Window& window, kui::App& app);
// A press at `at` outside the menu's surface: a submenu ignores a press on its parent's box;
// anything else dismisses.
void press_outside(const WeakMenu& menu, kui::Point at, kui::Window& window, kui::App& app);
// The pointer entering (`over`) or leaving row `index`.
void hover_row(const WeakMenu& menu, std::size_t index, bool is_submenu, bool over,
               kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
