#include "menu/popup_menu_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/kbd/kbd.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

constexpr IconName::Value check_icon = IconName::check;
constexpr IconName::Value external_link_icon = IconName::external_link;
constexpr IconName::Value submenu_icon = IconName::figma_chevron_right;

// A row's one line of text.
constexpr float row_line_height_rems = 20.f / 14;
// Between the parts of a row: a command's icon, label, shortcut and check stand apart; a custom
// row's and a submenu row's parts close together, and a submenu's label apart from its chevron.
constexpr float command_gap_rems = 12.f / 14;
constexpr float custom_gap_rems = 4.f / 14;
constexpr float submenu_gap_rems = 4.f / 14;
constexpr float chevron_gap_rems = 8.f / 14;
// Between a label and the external-link icon after it.
constexpr float link_icon_gap_rems = 6.f / 14;
// A separator's line keeps this far from the rows above and below it, and reaches this far into
// its row's side padding.
constexpr float separator_margin_y_rems = 2.f / 14;
constexpr float separator_reach_rems = -4.f / 14;

kui::AnyElement muted_icon(kui::SharedString path, kui::Window& window, kui::App& app) {
    const kui::Hsla muted = Theme::global(app).colors.values[theme_entry::muted_text];
    return kui::into_any(Icon(path).with_color(muted).render(window, app));
}

kui::AnyElement check_mark(kui::Window& window, kui::App& app) {
    return kui::into_any(Icon(IconName::path(check_icon)).render(window, app));
}

// The shortcut of an entry's action: in the action context's key context when it has one
// there, else in the window's focus path.
std::optional<Kbd> action_hint(const kui::Action& action,
                               const std::optional<kui::FocusHandle>& context, kui::Window& window,
                               kui::App& app) {
    std::optional<Kbd> hint;
    if (context)
        hint = Kbd::binding_for_action_in(action.name(), *context, window, app);
    if (!hint)
        hint = Kbd::binding_for_action(action.name(), std::nullopt, window, app);
    return hint;
}

// An empty cell of an icon's size.
kui::AnyElement icon_placeholder() {
    auto cell = kui::div();
    cell.flex_shrink_0().size(kui::rems(design::design_geometry("compact_glyph")));
    return kui::into_any(std::move(cell));
}

// The leading cell of a row in a menu with an icon column: the entry's icon, else its check
// (commands and custom rows, with the checks on the left), else an empty cell.
std::optional<kui::AnyElement> leading_cell(PopupMenuItem& entry, const MenuRowLook& look,
                                            kui::Window& window, kui::App& app) {
    if (!look.icon_column)
        return std::nullopt;
    if (entry.icon)
        return kui::into_any(std::move(*entry.icon).render(window, app));
    if (entry.checked && entry.is_clickable() && !look.check_on_right)
        return check_mark(window, app);
    return icon_placeholder();
}

// The label takes the row's free room, so it stays beside the icon and what follows it (the
// shortcut, the check, the submenu arrow) sits at the row's end. It keeps to one line, so the
// menu is as wide as its longest row wherever it hangs (a menu hung from a zero-width box is laid
// out at its narrowest).
kui::Div entry_label(const PopupMenuItem& entry, const MenuRowLook& look, kui::Window& window,
                     kui::App& app) {
    auto label = kui::div();
    label.flex_grow().flex().flex_row().items_center().gap(kui::rems(link_icon_gap_rems));
    label.whitespace_nowrap();
    if (entry.kind == PopupMenuItem::Kind::element_item && entry.render)
        label.child((*entry.render)(window, app));
    else
        label.child(kui::text(entry.text));
    if (entry.kind == PopupMenuItem::Kind::item && entry.external_link && look.link_icons)
        label.child(muted_icon(IconName::path(external_link_icon), window, app));
    return label;
}

// The content of a command or custom row: a row of the menu row's height across the whole row.
kui::Div command_content(PopupMenuItem& entry, const MenuRowLook& look, kui::Window& window,
                         kui::App& app) {
    const bool custom = entry.kind == PopupMenuItem::Kind::element_item;
    auto content = kui::div();
    content.flex()
        .flex_row()
        .w_full()
        .h(kui::rems(design::design_geometry("menu_row")))
        .gap(kui::rems(custom ? custom_gap_rems : command_gap_rems))
        .items_center()
        .justify_between();
    if (custom)
        content.flex_grow().flex_shrink();
    if (auto cell = leading_cell(entry, look, window, app))
        content.child(std::move(*cell));
    content.child(entry_label(entry, look, window, app));
    if (!custom && entry.action) {
        if (auto hint = action_hint(*entry.action, look.action_context, window, app))
            content.child(std::move(*hint).render(window, app));
    }
    if (entry.checked && look.check_on_right)
        content.child(check_mark(window, app));
    return content;
}

// The content of a submenu row: its icon cell, then its label and the chevron spread across the
// rest of the row.
kui::Div submenu_content(PopupMenuItem& entry, const MenuRowLook& look, kui::Window& window,
                         kui::App& app) {
    auto content = kui::div();
    content.flex()
        .flex_row()
        .w_full()
        .h_full()
        .min_h(kui::rems(design::design_geometry("menu_row")))
        .gap(kui::rems(submenu_gap_rems))
        .items_center();
    if (auto cell = leading_cell(entry, look, window, app))
        content.child(std::move(*cell));
    auto named = kui::div();
    named.flex()
        .flex_row()
        .flex_grow()
        .gap(kui::rems(chevron_gap_rems))
        .items_center()
        .justify_between()
        .child(entry_label(entry, look, window, app))
        .child(muted_icon(IconName::path(submenu_icon), window, app));
    content.child(std::move(named));
    return content;
}

// A line across the row, reaching into its side padding but not to the menu's edges.
kui::AnyElement separator_line(kui::App& app) {
    auto line = kui::div();
    line.flex_grow()
        .h(kui::rems(design::design_geometry("border")))
        .my(kui::rems(separator_margin_y_rems))
        .mx(kui::rems(separator_reach_rems))
        .bg(Theme::global(app).colors.values[theme_entry::border]);
    return kui::into_any(std::move(line));
}

}  // namespace

bool has_icon_column(const std::vector<PopupMenuItem>& items, bool check_on_right) {
    for (const PopupMenuItem& item : items) {
        if (item.icon || (!check_on_right && item.checked && item.is_clickable()))
            return true;
    }
    return false;
}

kui::StyleRefinement menu_row_style() {
    auto look = kui::div();
    look.py(kui::px(0))
        .px(kui::rems(design::design_geometry("menu_padding_x")))
        .line_height(kui::rems(row_line_height_rems))
        .rounded(kui::rems(design::design_geometry("chip_radius")))
        .items_center();
    return look.style();
}

void fill_menu_row(MenuItemElement& row, PopupMenuItem& entry, const MenuRowLook& look,
                   kui::Window& window, kui::App& app) {
    switch (entry.kind) {
        case PopupMenuItem::Kind::separator:
            row.children.push_back(separator_line(app));
            return;
        case PopupMenuItem::Kind::label:
            // A heading is a line of muted text without a command's height, so a disabled
            // command below it still reads as a row of the menu.
            if (look.icon_column)
                row.children.push_back(icon_placeholder());
            row.children.push_back(kui::into_any(entry_label(entry, look, window, app)));
            return;
        case PopupMenuItem::Kind::item:
        case PopupMenuItem::Kind::element_item:
            row.children.push_back(kui::into_any(command_content(entry, look, window, app)));
            return;
        case PopupMenuItem::Kind::submenu:
            row.children.push_back(kui::into_any(submenu_content(entry, look, window, app)));
            return;
    }
}

}  // namespace orsolt::ui
