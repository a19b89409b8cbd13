#include "orsolt-ui/menu/popup_menu.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <string>

namespace orsolt::ui {

PopupMenuItem PopupMenuItem::icon_of(PopupMenuItem item, kui::SharedString icon_path) {
    if (item.is_clickable() || item.kind == Kind::submenu)
        item.icon = std::move(icon_path);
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

kui::Div PopupMenu::render(kui::Window& window, kui::App& app) && {
    auto surface = kui::div();
    surface.flex()
        .flex_col()
        .py(kui::rems(4.f / 14))
        .min_w(kui::rems(160.f / 14))
        .bg(design::design_color("floating"))
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .shadow(design::design_floating_shadow(window.rem_size()));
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
        if (entry.handler) {
            auto handler = entry.handler;
            r.on_click = [handler](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
                (*handler)(e, w, a);
            };
        }
        if (entry.icon)
            r.children.push_back(
                kui::into_any(kui::svg().path(*entry.icon).size(kui::rems(14.f / 14))));
        r.children.push_back(kui::into_any(kui::text(entry.text)));
        if (entry.checked)
            r.children.push_back(kui::into_any(kui::text("\u2713")));
        surface.child(std::move(r).render(window, app));
    }
    return surface;
}

}  // namespace orsolt::ui
