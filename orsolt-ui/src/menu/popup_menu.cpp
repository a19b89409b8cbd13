#include "orsolt-ui/menu/popup_menu.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/popover/popover.hpp"

#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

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
                                   .submenu = nullptr});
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
                        .submenu = nullptr};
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
                      .submenu = std::make_shared<const PopupMenuBuilder>(std::move(builder))});
    return std::move(*this);
}

kui::SharedString PopupMenu::group_name(std::size_t index) const {
    return kui::SharedString(std::to_string(menu_id_) + ":item-" + std::to_string(index));
}

MenuItemElement PopupMenu::row(std::size_t index) const {
    return MenuItemElement::make(index, group_name(index));
}

std::optional<std::size_t> next_selectable(const std::vector<PopupMenuItem>& items,
                                           std::optional<std::size_t> from, bool down) {
    std::size_t n = items.size();
    for (std::size_t step = 1; step <= n; ++step) {
        std::size_t i;
        if (!from)
            i = down ? step - 1 : n - step;
        else
            i = down ? (*from + step) % n : (*from + n - step % n) % n;
        if (items[i].is_clickable() && !items[i].disabled)
            return i;
    }
    return std::nullopt;
}

std::shared_ptr<PopupMenuNavigation> take_menu_focus(kui::Window& window,
                                                     std::function<void()> closed) {
    auto nav = std::make_shared<PopupMenuNavigation>();
    std::optional<kui::FocusHandle> before = window.focused();
    kui::WeakFocusHandle restore = before ? before->downgrade() : kui::WeakFocusHandle();
    nav->close = [restore, closed = std::move(closed)](kui::Window& w, kui::App&) {
        if (auto h = restore.upgrade())
            w.focus(*h);
        else
            w.blur();
        w.refresh();
        closed();
    };
    window.focus(nav->focus);
    window.refresh();
    return nav;
}

namespace {

// The arrow keys, enter and escape on an open menu.
void listen_for_keys(kui::Div& surface, std::shared_ptr<PopupMenuNavigation> nav,
                     std::shared_ptr<const std::vector<PopupMenuItem>> items) {
    surface.track_focus(nav->focus).key_context("PopupMenu");
    auto move = [nav, items](bool down) {
        return [nav, items, down](const auto&, kui::Window& w, kui::App&) {
            nav->selected = next_selectable(*items, nav->selected, down);
            w.refresh();
        };
    };
    surface.on_action<ui::SelectDown>(move(true));
    surface.on_action<ui::SelectUp>(move(false));
    // Submenus are not drawn here; left and right only stay in the menu.
    surface.on_action<ui::SelectLeft>([](const ui::SelectLeft&, kui::Window&, kui::App&) {});
    surface.on_action<ui::SelectRight>([](const ui::SelectRight&, kui::Window&, kui::App&) {});
    surface.on_action<ui::Confirm>([nav, items](const ui::Confirm&, kui::Window& w, kui::App& a) {
        if (!nav->selected)
            return;
        const PopupMenuItem& item = (*items)[*nav->selected];
        if (item.handler)
            (*item.handler)(kui::ClickEvent{}, w, a);
    });
    surface.on_action<ui::Cancel>([nav](const ui::Cancel&, kui::Window& w, kui::App& a) {
        if (nav->close)
            nav->close(w, a);
    });
}

}  // namespace

kui::Div PopupMenu::render(kui::Window& window, kui::App& app,
                           std::shared_ptr<PopupMenuNavigation> navigation) && {
    auto surface = floating_surface(kui::div(), app);
    surface.flex().flex_col().py(kui::rems(4.f / 14)).min_w(kui::rems(160.f / 14));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        PopupMenuItem& entry = items_[i];
        if (entry.kind == PopupMenuItem::Kind::separator) {
            surface.child(kui::div()
                              .h(kui::px(1))
                              .my(kui::rems(4.f / 14))
                              .bg(design::design_color("divider")));
            continue;
        }
        MenuItemElement r = row(i);
        r.group = r.group_name;
        r.disabled = entry.disabled || entry.kind == PopupMenuItem::Kind::label;
        r.selected = navigation && navigation->selected == i;
        if (entry.handler) {
            auto handler = entry.handler;
            r.on_click = [handler](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
                (*handler)(e, w, a);
            };
        }
        if (entry.icon)
            r.children.push_back(kui::into_any(std::move(*entry.icon).render(window, app)));
        r.children.push_back(kui::into_any(kui::text(entry.text)));
        if (entry.checked)
            r.children.push_back(kui::into_any(kui::text("\u2713")));
        surface.child(std::move(r).render(window, app));
    }
    if (navigation)
        listen_for_keys(surface, std::move(navigation),
                        std::make_shared<const std::vector<PopupMenuItem>>(std::move(items_)));
    return surface;
}

}  // namespace orsolt::ui
