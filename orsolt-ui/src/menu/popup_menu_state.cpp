#include "menu/popup_menu_state.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/window.hpp"

#include <functional>
#include <vector>

namespace orsolt::ui {

namespace {

template <class F>
void change(const WeakMenu& menu, kui::App& app, F&& f) {
    (void)app.update(menu, [&](PopupMenu& m, kui::Context<PopupMenu>&) { f(m); });
}

// Whether the keys are in `menu` or in a submenu shown from it.
bool keys_within(const MenuEntity& menu, const kui::Window& window, const kui::App& app) {
    for (std::optional<MenuEntity> level = menu; level; level = shown_submenu(level->read(app)))
        if (level->read(app).focus_handle.is_focused(window))
            return true;
    return false;
}

bool is_submenu_row(const PopupMenu& menu, std::optional<std::size_t> index) {
    return index && *index < menu.items().size() &&
           menu.items()[*index].kind == PopupMenuItem::Kind::submenu;
}

// The selected row's submenu forgets its own selection.
bool clear_selected_submenu(const WeakMenu& weak, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return false;
    const PopupMenu& m = menu->read(app);
    if (!is_submenu_row(m, m.selected_index))
        return false;
    if (std::optional<MenuEntity> sub = m.items()[*m.selected_index].submenu_menu)
        change(sub->downgrade(), app, [](PopupMenu& s) { s.selected_index.reset(); });
    return true;
}

// The keys leave a submenu for its parent, which hides it.
void return_to_parent(const WeakMenu& weak, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    std::optional<MenuEntity> parent = menu->read(app).parent_menu.upgrade();
    if (!parent)
        return;
    change(weak, app, [](PopupMenu& m) { m.selected_index.reset(); });
    change(parent->downgrade(), app, [](PopupMenu& p) { p.open_submenu.reset(); });
    window.focus(parent->read(app).focus_handle);
    window.refresh();
}

// The whole menu closes from any of its levels: the one a control shows tells it.
void close_whole_menu(const MenuEntity& menu, kui::Window& window, kui::App& app) {
    MenuEntity root = menu;
    while (std::optional<MenuEntity> parent = root.read(app).parent_menu.upgrade())
        root = *parent;
    const std::function<void(kui::Window&, kui::App&)> on_dismiss = root.read(app).on_dismiss;
    if (on_dismiss)
        on_dismiss(window, app);
}

}  // namespace

std::optional<MenuEntity> shown_submenu(const PopupMenu& menu) {
    if (!menu.open_submenu || *menu.open_submenu >= menu.items().size())
        return std::nullopt;
    return menu.items()[*menu.open_submenu].submenu_menu;
}

bool opens_left(const PopupMenu& menu, const kui::Window& window) {
    const kui::Bounds& box = menu.bounds;
    return box.size.width > 0 && box.right() + box.size.width > window.viewport_size().width;
}

void move_selection(const WeakMenu& weak, bool down, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    change(weak, app, [down](PopupMenu& m) {
        m.selected_index = next_selectable(m.items(), m.selected_index, down);
        // Every entry is one child of the scrolled list, so its index names its row there.
        if (m.selected_index)
            m.scroll_handle.scroll_to_item(*m.selected_index);
    });
    const PopupMenu& m = menu->read(app);
    if (m.open_submenu && m.open_submenu != m.selected_index)
        close_submenu(weak, window, app);
    window.refresh();
}

bool open_submenu_at(const WeakMenu& weak, std::size_t index, bool with_keys, kui::Window& window,
                     kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return false;
    const PopupMenu& m = menu->read(app);
    if (index >= m.items().size())
        return false;
    const PopupMenuItem& row = m.items()[index];
    if (row.kind != PopupMenuItem::Kind::submenu || row.disabled || !row.submenu_menu)
        return false;
    const MenuEntity sub = *row.submenu_menu;
    if (m.open_submenu && *m.open_submenu != index)
        close_submenu(weak, window, app);
    change(weak, app, [index](PopupMenu& p) {
        p.selected_index = index;
        p.open_submenu = index;
    });
    if (with_keys) {
        change(sub.downgrade(), app, [](PopupMenu& s) {
            if (s.items().empty() || s.selected_index == 0u)
                return;
            s.selected_index = 0;
            s.scroll_handle.scroll_to_item(0);
        });
        window.focus(sub.read(app).focus_handle);
    }
    window.refresh();
    return true;
}

void close_submenu(const WeakMenu& weak, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const std::optional<MenuEntity> sub = shown_submenu(menu->read(app));
    const bool keys_inside = sub && keys_within(*sub, window, app);
    change(weak, app, [](PopupMenu& m) { m.open_submenu.reset(); });
    if (keys_inside)
        window.focus(menu->read(app).focus_handle);
    window.refresh();
}

void move_sideways(const WeakMenu& weak, bool rightwards, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const bool towards_submenus = opens_left(menu->read(app), window) != rightwards;
    const std::optional<std::size_t> selected = menu->read(app).selected_index;
    if (towards_submenus && selected && open_submenu_at(weak, *selected, true, window, app))
        return;
    const bool handled = !towards_submenus && clear_selected_submenu(weak, app);
    if (std::optional<MenuEntity> parent = menu->read(app).parent_menu.upgrade()) {
        if (opens_left(parent->read(app), window) == rightwards)
            return_to_parent(weak, window, app);
        return;
    }
    if (!handled)
        window.propagate();
}

void confirm_selected(const WeakMenu& weak, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const PopupMenu& m = menu->read(app);
    if (!m.selected_index || *m.selected_index >= m.items().size())
        return;
    // A disabled entry reached by the pointer or the wrap to row 0 runs nothing.
    const PopupMenuItem& item = m.items()[*m.selected_index];
    if (!item.is_clickable() || item.disabled)
        return;
    const std::shared_ptr<const kui::ClickHandler> handler = item.handler;
    if (handler)
        (*handler)(kui::ClickEvent{}, window, app);
    close_whole_menu(*menu, window, app);
}

void dismiss(const WeakMenu& weak, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const PopupMenu& m = menu->read(app);
    // An open submenu keeps its parent open.
    if (is_submenu_row(m, m.selected_index))
        return;
    if (!m.parent_menu.is_released()) {
        return_to_parent(weak, window, app);
        return;
    }
    close_whole_menu(*menu, window, app);
}

void hover_row(const WeakMenu& weak, std::size_t index, bool is_submenu, bool over,
               kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    if (!over) {
        // A submenu row stays selected as the pointer leaves it on its way into the submenu.
        change(weak, app, [index, is_submenu](PopupMenu& m) {
            if (!is_submenu && m.selected_index == index)
                m.selected_index.reset();
        });
        window.refresh();
        return;
    }
    if (is_submenu && open_submenu_at(weak, index, false, window, app))
        return;
    change(weak, app, [index](PopupMenu& m) { m.selected_index = index; });
    if (menu->read(app).open_submenu)
        close_submenu(weak, window, app);
    window.refresh();
}

}  // namespace orsolt::ui
