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

// The keys leave a submenu for its parent; the submenu stays shown while its row is selected.
void return_to_parent(const WeakMenu& weak, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    std::optional<MenuEntity> parent = menu->read(app).parent_menu.upgrade();
    if (!parent)
        return;
    change(weak, app, [](PopupMenu& m) { m.selected_index.reset(); });
    window.focus(parent->read(app).focus_handle);
    window.refresh();
}

// Selecting another row hides the submenu shown before; keys that were in it come back.
void select_row(const MenuEntity& menu, std::optional<std::size_t> index, kui::Window& window,
                kui::App& app) {
    const std::optional<MenuEntity> before = shown_submenu(menu.read(app));
    const bool keys_inside = before && keys_within(*before, window, app);
    change(menu.downgrade(), app, [index](PopupMenu& m) { m.selected_index = index; });
    const std::optional<MenuEntity> after = shown_submenu(menu.read(app));
    if (keys_inside && (!after || *after != *before))
        window.focus(menu.read(app).focus_handle);
}

}  // namespace

std::optional<MenuEntity> shown_submenu(const PopupMenu& menu) {
    if (!is_submenu_row(menu, menu.selected_index))
        return std::nullopt;
    return menu.items()[*menu.selected_index].submenu_menu;
}

void place_submenus(PopupMenu& menu, const kui::Window& window) {
    const kui::Pixels rem = window.rem_size();
    const kui::Bounds& box = menu.bounds;
    const kui::Pixels widest = menu.max_width.value_or(rem * (500.f / 14));
    const kui::Size view = window.viewport_size();
    menu.submenu_placement.opens_left = box.origin.x + widest > view.width;
    menu.submenu_placement.opens_up = box.origin.y + box.size.height > view.height;
    menu.submenu_offset =
        menu.submenu_placement.opens_left ? rem * (-16.f / 14) : box.size.width - rem * (8.f / 14);
}

bool opens_left(const PopupMenu& menu) {
    return menu.submenu_placement.opens_left;
}

void move_selection(const WeakMenu& weak, bool down, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const PopupMenu& m = menu->read(app);
    select_row(*menu, next_selectable(m.items(), m.selected_index, down), window, app);
    change(weak, app, [](PopupMenu& m) {
        // Every entry is one child of the scrolled list, so its index names its row there.
        if (m.selected_index)
            m.scroll_handle.scroll_to_item(*m.selected_index);
    });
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
    if (row.kind != PopupMenuItem::Kind::submenu || !row.submenu_menu)
        return false;
    const MenuEntity sub = *row.submenu_menu;
    select_row(*menu, index, window, app);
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

void move_sideways(const WeakMenu& weak, bool rightwards, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const bool towards_submenus = opens_left(menu->read(app)) != rightwards;
    const std::optional<std::size_t> selected = menu->read(app).selected_index;
    const bool handled = towards_submenus
                             ? selected && open_submenu_at(weak, *selected, true, window, app)
                             : clear_selected_submenu(weak, app);
    // Pointing back at the parent, the arrow returns there whatever it did here: where this menu
    // and its parent open their submenus to opposite sides, it opens a submenu and leaves it.
    if (std::optional<MenuEntity> parent = menu->read(app).parent_menu.upgrade()) {
        if (opens_left(parent->read(app)) == rightwards)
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
    dismiss(weak, window, app);
}

void dismiss(const WeakMenu& weak, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    const PopupMenu& m = menu->read(app);
    // An open submenu keeps its parent open.
    if (is_submenu_row(m, m.selected_index))
        return;
    // Read before telling: the menu a control shows may be dropped by the telling.
    const std::function<void(kui::Window&, kui::App&)> on_dismiss = m.on_dismiss;
    const std::optional<kui::FocusHandle> action_context = m.action_context;
    const WeakMenu parent = m.parent_menu;
    if (on_dismiss)
        on_dismiss(window, app);
    if (action_context)
        window.focus(*action_context);
    if (!parent.is_released())
        dismiss(parent, window, app);
}

void press_outside(const WeakMenu& weak, kui::Point at, kui::Window& window, kui::App& app) {
    auto menu = weak.upgrade();
    if (!menu)
        return;
    if (std::optional<MenuEntity> parent = menu->read(app).parent_menu.upgrade())
        if (parent->read(app).bounds.contains(at))
            return;
    dismiss(weak, window, app);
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
    select_row(*menu, index, window, app);
    window.refresh();
}

}  // namespace orsolt::ui
