#include "orsolt-ui/menu/popup_menu.hpp"
#include "menu/popup_menu_rows.hpp"
#include "menu/popup_menu_state.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/scroll/scrollable.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <string>

namespace orsolt::ui {

PopupMenuItem PopupMenuItem::icon_of(PopupMenuItem item, Icon icon) {
    if (item.is_clickable() || item.kind == Kind::submenu)
        item.icon = std::move(icon);
    return item;
}

PopupMenuItem PopupMenuItem::on_click(PopupMenuItem item, kui::ClickHandler handler) {
    if (item.is_clickable())
        item.handler = std::make_shared<const kui::ClickHandler>(std::move(handler));
    return item;
}

PopupMenu PopupMenu::label(kui::SharedString text) && {
    items_.push_back(PopupMenuItem{.kind = PopupMenuItem::Kind::label,
                                   .text = std::move(text),
                                   .checked = false,
                                   .disabled = false,
                                   .icon = std::nullopt,
                                   .handler = nullptr,
                                   .submenu = nullptr,
                                   .submenu_menu = std::nullopt,
                                   .danger = false,
                                   .external_link = false,
                                   .action = nullptr,
                                   .render = nullptr});
    return std::move(*this);
}

PopupMenu PopupMenu::item(kui::SharedString text, bool checked, bool disabled,
                          kui::ClickHandler handler) && {
    PopupMenuItem entry{.kind = PopupMenuItem::Kind::item,
                        .text = std::move(text),
                        .checked = checked,
                        .disabled = disabled,
                        .icon = std::nullopt,
                        .handler = nullptr,
                        .submenu = nullptr,
                        .submenu_menu = std::nullopt,
                        .danger = false,
                        .external_link = false,
                        .action = nullptr,
                        .render = nullptr};
    if (handler)
        entry = PopupMenuItem::on_click(std::move(entry), std::move(handler));
    items_.push_back(std::move(entry));
    return std::move(*this);
}

PopupMenu PopupMenu::separator() && {
    if (!items_.empty() && items_.back().kind != PopupMenuItem::Kind::separator)
        items_.push_back(PopupMenuItem{});
    return std::move(*this);
}

PopupMenu PopupMenu::submenu(kui::SharedString text, PopupMenuBuilder builder) && {
    items_.push_back(
        PopupMenuItem{.kind = PopupMenuItem::Kind::submenu,
                      .text = std::move(text),
                      .checked = false,
                      .disabled = false,
                      .icon = std::nullopt,
                      .handler = nullptr,
                      .submenu = std::make_shared<const PopupMenuBuilder>(std::move(builder)),
                      .submenu_menu = std::nullopt,
                      .danger = false,
                      .external_link = false,
                      .action = nullptr,
                      .render = nullptr});
    return std::move(*this);
}

void PopupMenu::bind_actions() {
    for (PopupMenuItem& item : items_) {
        if (item.kind != PopupMenuItem::Kind::item || item.handler || !item.action)
            continue;
        std::shared_ptr<const kui::Action> action = item.action;
        item = PopupMenuItem::on_click(
            std::move(item), [action, context = action_context](const kui::ClickEvent&,
                                                                kui::Window& w, kui::App& a) {
                if (context)
                    w.focus(*context);
                // Sent after the menu closed, to what holds the focus now (the action context, or
                // the menu itself, whose views around it hear it): closing gives the focus back
                // to whatever held it before the menu opened, which may be anywhere.
                std::shared_ptr<const kui::Action> queued(action->boxed_clone());
                a.defer([queued, target = w.focused(), handle = w.handle()](kui::App& app) {
                    (void)app.update_window(handle, [&](kui::Window& window, kui::App&) {
                        (void)window.dispatch_action_to(*queued, target);
                    });
                });
            });
    }
}

kui::SharedString PopupMenu::group_name(std::size_t index) const {
    return kui::SharedString(std::to_string(entity_id_.value_or(menu_id_)) + ":item-" +
                             std::to_string(index));
}

MenuItemElement PopupMenu::row(std::size_t index) const {
    return MenuItemElement::make(index, group_name(index));
}

namespace {

bool is_selectable(const PopupMenuItem& item) {
    bool reachable = item.is_clickable() || item.kind == PopupMenuItem::Kind::submenu;
    return reachable && !item.disabled;
}

}  // namespace

std::optional<std::size_t> next_selectable(const std::vector<PopupMenuItem>& items,
                                           std::optional<std::size_t> from, bool down) {
    const std::size_t n = items.size();
    if (from && *from >= n)
        from.reset();
    if (down) {
        for (std::size_t i = from ? *from + 1 : n; i < n; ++i)
            if (is_selectable(items[i]))
                return i;
        // Past the last selectable entry the keys come back to the top row, whatever it is.
        if (n == 0 || (from && *from == 0))
            return from;
        return 0;
    }
    if (from)
        for (std::size_t i = *from; i-- > 0;)
            if (is_selectable(items[i]))
                return i;
    for (std::size_t i = n; i-- > 0;)
        if (is_selectable(items[i]))
            return i;
    return n == 0 ? from : std::optional<std::size_t>(0);
}

bool menu_holds_focus(const kui::FocusHandle& menu_focus, const kui::Window& window) {
    return menu_focus.is_focused(window) || menu_focus.contains_focused(window);
}

bool menu_holds_focus(const PopupMenuNavigation& navigation, const kui::Window& window,
                      const kui::App& app) {
    if (menu_holds_focus(navigation.focus, window))
        return true;
    if (!navigation.menu)
        return false;
    for (std::optional<MenuEntity> level = navigation.menu; level;
         level = shown_submenu(level->read(app)))
        if (level->read(app).focus_handle.is_focused(window))
            return true;
    return false;
}

std::shared_ptr<PopupMenuNavigation> take_menu_focus(kui::Window& window,
                                                     std::function<void()> closed) {
    auto nav = std::make_shared<PopupMenuNavigation>();
    std::optional<kui::FocusHandle> before = window.focused();
    kui::WeakFocusHandle restore = before ? before->downgrade() : kui::WeakFocusHandle();
    kui::FocusHandle own = nav->focus;
    std::weak_ptr<PopupMenuNavigation> weak = nav;
    nav->close = [restore, own, weak, closed = std::move(closed)](kui::Window& w, kui::App& a) {
        auto held = weak.lock();
        if (held && held->action_context) {
            w.focus(*held->action_context);
            w.refresh();
            closed();
            return;
        }
        // A focus that moved on while the menu was open (to a dialog, say) stays where it went,
        // and the dialog gives back the focus from before the menu when it closes.
        if (held ? menu_holds_focus(*held, w, a) : menu_holds_focus(own, w)) {
            if (auto h = restore.upgrade())
                w.focus(*h);
            else
                w.blur();
        } else {
            Root::hand_on_saved_focus(w, a, own.id(), restore);
        }
        w.refresh();
        closed();
    };
    window.focus(nav->focus);
    window.refresh();
    return nav;
}

kui::Entity<PopupMenu> PopupMenu::build(kui::Window& window, kui::App& app,
                                        const PopupMenuBuilder& builder, std::uint64_t menu_id) {
    kui::Entity<PopupMenu> menu = app.new_entity<PopupMenu>([&](kui::Context<PopupMenu>& cx) {
        PopupMenu filled = builder(PopupMenu(menu_id), window, app);
        filled.bind_actions();
        filled.entity_id_ = cx.entity_id();
        return filled;
    });
    // Each submenu is a menu of its own, made now and kept with its entry, so what it holds
    // (the row the keys reached) lasts while the menu is open.
    const std::vector<PopupMenuItem> items = menu.read(app).items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != PopupMenuItem::Kind::submenu || !items[i].submenu)
            continue;
        kui::Entity<PopupMenu> sub = build(window, app, *items[i].submenu, menu_id * 31 + i + 1);
        link_to_parent(sub, menu, app);
        (void)app.update(
            menu, [&](PopupMenu& m, kui::Context<PopupMenu>&) { m.items_[i].submenu_menu = sub; });
    }
    return menu;
}

void PopupMenu::link_to_parent(const kui::Entity<PopupMenu>& submenu,
                               const kui::Entity<PopupMenu>& parent, kui::App& app) {
    const bool flat = parent.read(app).flat_frame;
    (void)app.update(submenu, [&](PopupMenu& m, kui::Context<PopupMenu>&) {
        m.parent_menu = parent.downgrade();
        m.flat_frame = flat;
    });
}

namespace {

// Room between a submenu's top and its row's, so their first rows line up.
constexpr float submenu_shift_rems = -4.f / 14;
// A menu without a least width of its own is at least this wide.
constexpr float default_min_width_rems = 8;
// Above the menus that open submenus (a menu itself is drawn at priority 1).
constexpr int submenu_draw_priority = 2;

// The arrow keys, enter and escape act on the menu that holds the keys: the one a control
// shows, or a submenu the keys moved into.
void listen_for_keys(kui::Div& surface, const WeakMenu& menu, const kui::FocusHandle& focus) {
    surface.track_focus(focus).key_context("PopupMenu");
    auto move = [menu](bool down) {
        return [menu, down](const auto&, kui::Window& w, kui::App& a) {
            move_selection(menu, down, w, a);
        };
    };
    surface.on_action<ui::SelectDown>(move(true));
    surface.on_action<ui::SelectUp>(move(false));
    auto sideways = [menu](bool rightwards) {
        return [menu, rightwards](const auto&, kui::Window& w, kui::App& a) {
            move_sideways(menu, rightwards, w, a);
        };
    };
    surface.on_action<ui::SelectRight>(sideways(true));
    surface.on_action<ui::SelectLeft>(sideways(false));
    surface.on_action<ui::Confirm>(
        [menu](const ui::Confirm&, kui::Window& w, kui::App& a) { confirm_selected(menu, w, a); });
    surface.on_action<ui::Cancel>(
        [menu](const ui::Cancel&, kui::Window& w, kui::App& a) { dismiss(menu, w, a); });
}

// The open submenu of a selected row, beside it on the side and at the offset this frame's
// placement gives. It is drawn above the menu (outside its scrolled box), level with its row's
// top, or with its bottom when it opens upwards; pushed inside the window, it keeps the list's
// padding from the edges.
kui::AnyElement submenu_layer(const PopupMenu& menu, const kui::Entity<PopupMenu>& submenu,
                              kui::Window& window, kui::App& app) {
    const PopupMenu::SubmenuPlacement placement = menu.submenu_placement;
    auto holder = kui::div();
    holder.id("submenu").absolute().left(kui::px(menu.submenu_offset));
    if (placement.opens_up)
        holder.bottom(kui::px(0));
    else
        holder.top(kui::rems(submenu_shift_rems));
    const kui::Corner corner =
        placement.opens_up
            ? (placement.opens_left ? kui::Corner::bottom_right : kui::Corner::bottom_left)
            : (placement.opens_left ? kui::Corner::top_right : kui::Corner::top_left);
    auto placed = kui::anchored().anchor(corner).margin(window.rem_size() *
                                                        design::design_geometry("menu_padding"));
    return kui::into_any(std::move(holder).child(
        kui::deferred(std::move(placed).child(PopupMenu::render_open(submenu, window, app)))
            .priority(submenu_draw_priority)));
}

}  // namespace

kui::Div PopupMenu::render(kui::Window& window, kui::App& app) && {
    return std::move(*this).render_level(window, app, nullptr);
}

kui::Div PopupMenu::render_open(const kui::Entity<PopupMenu>& menu, kui::Window& window,
                                kui::App& app) {
    (void)app.update(menu,
                     [&](PopupMenu& m, kui::Context<PopupMenu>&) { place_submenus(m, window); });
    PopupMenu shown = menu.read(app);
    const kui::FocusHandle focus = shown.focus_handle;
    kui::Div surface = std::move(shown).render_level(window, app, &menu);
    const WeakMenu weak = menu.downgrade();
    listen_for_keys(surface, weak, focus);
    surface.on_mouse_down_out([weak](const kui::MouseDownEvent& e, kui::Window& w, kui::App& a) {
        press_outside(weak, e.position, w, a);
    });
    return surface;
}

kui::Div PopupMenu::render_level(kui::Window& window, kui::App& app,
                                 const kui::Entity<PopupMenu>* open) && {
    auto surface = kui::div();
    if (flat_frame) {
        surface.bg(design::design_color("floating"))
            .text_color(design::design_color("foreground"))
            .border(kui::rems(1.f / 14))
            .border_color(design::design_color("border"))
            .rounded(kui::px(theme_radius_px(app)));
    } else {
        surface = floating_surface(std::move(surface), app);
    }
    // Presses on the menu are the menu's: nothing drawn beneath it sees them.
    surface.id(kui::ElementId("popup-menu", menu_id_)).flex().flex_col().block_mouse();
    // A menu taller than the window scrolls within it, clear of the margin that menus keep
    // from the window's edges (8 px at the 14 px root size), so every row can be reached; a
    // scrollable one within its own height.
    const kui::Pixels rem = window.rem_size();
    const kui::Pixels edge_margin = rem * (8.f / 14);
    kui::Pixels height_cap = std::max(0.f, window.viewport_size().height - 2 * edge_margin);
    if (scrollable) {
        height_cap = std::min(
            height_cap,
            max_height.value_or(std::min(rem * (450.f / 14), window.viewport_size().height / 2)));
    }
    // An open menu keeps its scroll position itself; a picture of one keeps it under its id.
    const kui::ScrollHandle scroll = open ? scroll_handle
                                          : window.element_state<kui::ScrollHandle>(
                                                kui::ElementId("popup-menu-scroll", menu_id_),
                                                [] { return kui::ScrollHandle(); });
    const WeakMenu weak = open ? open->downgrade() : WeakMenu();
    auto list = kui::div();
    // The rows widen the list to the longest of them, between the two widths.
    list.id("items")
        .flex()
        .flex_col()
        .p(kui::rems(design::design_geometry("menu_padding")))
        .min_w(kui::px(min_width.value_or(rem * default_min_width_rems)))
        .max_w(kui::px(max_width.value_or(rem * (500.f / 14))))
        .max_h(kui::px(height_cap))
        .overflow_y_scroll()
        .track_scroll(scroll);
    bind_actions();
    const MenuRowLook look{.icon_column = has_icon_column(items_, check_on_right),
                           .check_on_right = check_on_right,
                           .link_icons = link_icons,
                           .action_context = action_context};
    for (std::size_t i = 0; i < items_.size(); ++i) {
        PopupMenuItem& entry = items_[i];
        MenuItemElement r = row(i);
        r.group = r.group_name;
        r.style = menu_row_style();
        const bool is_submenu = entry.kind == PopupMenuItem::Kind::submenu;
        // Headings and separators are never chosen; they still take the pointer's selection.
        r.disabled = entry.disabled || !(entry.is_clickable() || is_submenu);
        r.selected = open && selected_index == i;
        r.danger = entry.danger && entry.is_clickable();
        if (entry.handler && !open) {
            auto handler = entry.handler;
            r.on_click = [handler](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
                (*handler)(e, w, a);
            };
        }
        if (open) {
            r.on_hover = [weak, i, is_submenu](bool over, kui::Window& w, kui::App& a) {
                hover_row(weak, i, is_submenu, over, w, a);
            };
        }
        // A submenu row takes no click: the pointer resting on it shows its submenu.
        if (open && !r.disabled && entry.is_clickable()) {
            r.on_click = [weak, i](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                (void)a.update(
                    weak, [i](PopupMenu& m, kui::Context<PopupMenu>&) { m.selected_index = i; });
                confirm_selected(weak, w, a);
            };
        }
        fill_menu_row(r, entry, look, window, app);
        kui::Div drawn = std::move(r).render(window, app);
        // A separator is no entry to the assistive technology that reads the menu out.
        if (entry.kind == PopupMenuItem::Kind::separator)
            drawn.role(kui::AccessRole::none);
        if (open && selected_index == i && entry.submenu_menu)
            drawn.child(submenu_layer(*this, *entry.submenu_menu, window, app));
        list.child(std::move(drawn));
    }
    surface.child(std::move(list));
    if (open) {
        // The surface's box, kept for where its submenus open and for presses that land on an
        // open submenu beside it.
        auto box = kui::canvas([weak](kui::Bounds bounds, kui::Window&, kui::App& a) {
            (void)a.update(weak,
                           [bounds](PopupMenu& m, kui::Context<PopupMenu>&) { m.bounds = bounds; });
        });
        box.absolute().top(kui::px(0)).left(kui::px(0)).size_full();
        surface.relative_position().child(std::move(box));
    }
    if (scrollable)
        surface = scrollbar_layer(std::move(surface), scroll, ScrollbarAxis::Vertical);
    return surface;
}

}  // namespace orsolt::ui
