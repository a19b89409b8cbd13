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

// The submenu shown beside a row of `menu`, if one is.
std::optional<MenuEntity> shown_submenu(const PopupMenu& menu);
// Whether a menu opens its submenus to its left: where one as wide as the menu would leave the
// window on the right (judged by the menu's box of the last frame).
bool opens_left(const PopupMenu& menu, const kui::Window& window);

// "up" and "down": the next row the keys reach, scrolled into view; another row hides the
// submenu shown beside the one before.
void move_selection(const WeakMenu& menu, bool down, kui::Window& window, kui::App& app);
// "left" and "right": towards the side the menu opens its submenus on, the selected submenu
// opens with its first row selected and takes the keys; back towards a parent the keys return
// there. A menu without parent leaves an arrow it has no use for to the views around it.
void move_sideways(const WeakMenu& menu, bool rightwards, kui::Window& window, kui::App& app);
// Shows the submenu of row `index`; `with_keys` also selects its first row and moves the keys
// into it. False when the row holds no submenu that can open.
bool open_submenu_at(const WeakMenu& menu, std::size_t index, bool with_keys, kui::Window& window,
                     kui::App& app);
// Hides the submenu shown beside a row; keys that were in it come back to `menu`.
void close_submenu(const WeakMenu& menu, kui::Window& window, kui::App& app);
// "enter" and a click on a row: an enabled command or custom row runs its handler, and the whole
// menu closes. Other rows do nothing.
void confirm_selected(const WeakMenu& menu, kui::Window& window, kui::App& app);
// "escape": nothing while a submenu entry is selected (its submenu keeps the menu open); a
// submenu closes and returns to its parent; the menu a control shows closes as a whole.
void dismiss(const WeakMenu& menu, kui::Window& window, kui::App& app);
// The pointer entering (`over`) or leaving row `index`.
void hover_row(const WeakMenu& menu, std::size_t index, bool is_submenu, bool over,
               kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
