#pragma once
// The kit's popup menu as its builders fill it: separators, labels, clickable entries (a label,
// or a custom row drawn by a caller's callable) and submenus. Clickable entries and submenus may
// carry an icon; clickable entries a click handler held shared, so the rendered menu can keep
// calling it, and labelled entries an action, dispatched when chosen without a handler and shown
// with its key binding. Each entry is drawn as a MenuItemElement whose hover group is named after
// the menu and the entry.

#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/menu/menu_item.hpp"

#include "ui-framework/action.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

class PopupMenu;

using PopupMenuBuilder = std::function<PopupMenu(PopupMenu, kui::Window&, kui::App&)>;
// The content of a custom row, drawn anew every frame.
using PopupMenuRowRender = std::function<kui::AnyElement(kui::Window&, kui::App&)>;

struct PopupMenuItem {
    enum class Kind { separator, label, item, element_item, submenu };
    Kind kind = Kind::separator;
    kui::SharedString text;
    bool checked = false;
    bool disabled = false;
    std::optional<Icon> icon;
    std::shared_ptr<const kui::ClickHandler> handler;
    std::shared_ptr<const PopupMenuBuilder> submenu;
    // The submenu's own menu, made once with the menu that holds this entry and kept as long as
    // the entry.
    std::optional<kui::Entity<PopupMenu>> submenu_menu;
    // Drawn in the danger colour; followed by the external-link icon (labelled entries).
    bool danger = false;
    bool external_link = false;
    // Dispatched when a labelled entry without a handler is chosen.
    std::shared_ptr<const kui::Action> action;
    // The content of a custom row (`element_item`).
    std::shared_ptr<const PopupMenuRowRender> render;

    bool is_clickable() const { return kind == Kind::item || kind == Kind::element_item; }

    // Clickable entries and submenus take the icon, replacing an earlier one; others ignore it.
    static PopupMenuItem icon_of(PopupMenuItem item, Icon icon);
    // Clickable entries take the handler, releasing an earlier one; others ignore it.
    static PopupMenuItem on_click(PopupMenuItem item, kui::ClickHandler handler);
};

// The hold of the control that shows a menu: the focus the menu takes, how the whole menu closes
// (escape, a chosen row, a press outside), and the open menu itself, made once when it opens.
struct PopupMenuNavigation {
    kui::FocusHandle focus;
    std::function<void(kui::Window&, kui::App&)> close;
    std::optional<kui::Entity<PopupMenu>> menu;
    // The shown menu's action context: the focus goes there when the menu closes.
    std::optional<kui::FocusHandle> action_context;
};

// Opens a menu's hold on the keyboard: the window's focus moves to the navigation's, and its
// close gives the focus back to what held it before (or clears it) and then runs `closed`, which
// may drop the navigation; a focus that moved elsewhere meanwhile is left where it is. A caller
// closing the menu holds the navigation while it does.
std::shared_ptr<PopupMenuNavigation> take_menu_focus(kui::Window& window,
                                                     std::function<void()> closed);

// Whether the keyboard focus is still the menu's own (or within it).
bool menu_holds_focus(const kui::FocusHandle& menu_focus, const kui::Window& window);
// The same for an open menu, whose open submenus hold the focus for it while the keys are in them.
bool menu_holds_focus(const PopupMenuNavigation& navigation, const kui::Window& window,
                      const kui::App& app);

// The row the arrow keys go to from `from` (none: nothing selected). Only enabled clickable
// entries and submenus are stepped to, except that down from the last of them (or from nothing)
// comes back to row 0 whatever it holds, and up with nothing above goes to the last of them (row
// 0 when there is none). Empty for an empty list.
std::optional<std::size_t> next_selectable(const std::vector<PopupMenuItem>& items,
                                           std::optional<std::size_t> from, bool down);

class PopupMenu {
  public:
    explicit PopupMenu(std::uint64_t menu_id = 0) : menu_id_(menu_id) {}

    // Plain settings a builder may change before it returns the menu.
    // Widths (8 rem and 500 px when unset); the height a `scrollable` menu's rows scroll within
    // (the smaller of 450 px and half the window's height when unset).
    std::optional<kui::Pixels> min_width;
    std::optional<kui::Pixels> max_width;
    std::optional<kui::Pixels> max_height;
    // Receives the entries' actions and names the key context of their key bindings; the focus
    // moves to it when an action is chosen.
    std::optional<kui::FocusHandle> action_context;
    // Check marks at the rows' right ends rather than in the icon column.
    bool check_on_right = false;
    bool scrollable = false;
    // Entries marked `external_link` show the external-link icon after their label.
    bool link_icons = true;
    // A flat bordered frame instead of the floating surface (a submenu takes its parent's).
    bool flat_frame = false;

    // What an open menu keeps from frame to frame: the row the keys or the pointer reached (a
    // submenu row shows its submenu while it is selected), the focus the keys reach the menu
    // through, its scrolled list, and its box as laid out in the last frame (where its submenus
    // open, where presses land).
    std::optional<std::size_t> selected_index;
    kui::FocusHandle focus_handle;
    kui::ScrollHandle scroll_handle;
    kui::Bounds bounds;
    // Where its submenus open, judged every frame from the box of the frame before: to the left
    // where a menu of the widest size would leave the window on the right, upwards (aligned with
    // the bottom of their row) where this menu already reaches below the window; and how far
    // from the row's left edge.
    struct SubmenuPlacement {
        bool opens_left = false;
        bool opens_up = false;
    };
    SubmenuPlacement submenu_placement;
    float submenu_offset = 0;
    // Set on a submenu: the menu that holds its entry.
    kui::WeakEntity<PopupMenu> parent_menu;
    // Run when the menu dismisses itself (set on the menu a control shows, which closes it).
    std::function<void(kui::Window&, kui::App&)> on_dismiss;

    // Makes an open menu: `builder` fills it once, and every submenu it lists becomes a menu of
    // its own, linked to this one as its parent.
    static kui::Entity<PopupMenu> build(kui::Window& window, kui::App& app,
                                        const PopupMenuBuilder& builder, std::uint64_t menu_id);
    // Links a new submenu to the menu that holds its entry; it takes the parent's frame.
    static void link_to_parent(const kui::Entity<PopupMenu>& submenu,
                               const kui::Entity<PopupMenu>& parent, kui::App& app);
    // An open menu as drawn this frame, with its keys (key context "PopupMenu"), its rows'
    // pointer handling and the submenu open beside its row.
    static kui::Div render_open(const kui::Entity<PopupMenu>& menu, kui::Window& window,
                                kui::App& app);

    // Gives each labelled entry that has an action but no handler the handler that dispatches
    // the action after the current update, to what held the focus when it was chosen
    // (`action_context` when set, which takes the focus then).
    void bind_actions();

    PopupMenu label(kui::SharedString text) &&;
    PopupMenu item(kui::SharedString text, bool checked, bool disabled,
                   kui::ClickHandler handler = nullptr) &&;
    // Only after an entry that is not a separator.
    PopupMenu separator() &&;
    PopupMenu submenu(kui::SharedString text, PopupMenuBuilder builder) &&;

    std::vector<PopupMenuItem>& items() { return items_; }
    const std::vector<PopupMenuItem>& items() const { return items_; }
    std::uint64_t menu_id() const { return menu_id_; }

    // The hover group of entry `index`: the id of the entity that holds the menu, ":item-" and
    // the index. A picture of a menu that no entity holds takes its menu id in place of one.
    kui::SharedString group_name(std::size_t index) const;
    // The row of entry `index`, before the menu adds its content.
    MenuItemElement row(std::size_t index) const;
    // The menu's rows on a floating surface, as a picture of the menu: nothing selected, no
    // keys and no submenus.
    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    // `open` is the open menu this value was read from, whose state the rows show and change.
    kui::Div render_level(kui::Window& window, kui::App& app,
                          const kui::Entity<PopupMenu>* open) &&;

    std::uint64_t menu_id_ = 0;
    // Set by `build` on the menu the new entity holds.
    std::optional<kui::EntityId> entity_id_;
    std::vector<PopupMenuItem> items_;
};

}  // namespace orsolt::ui
