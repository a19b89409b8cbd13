#include "orsolt-ui/list/searchable_list_item.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme.hpp"

namespace orsolt::ui {

namespace {

constexpr float gap_rems = 4.f / 14;
constexpr float vertical_padding_rems = 4.f / 14;

// Theme colour positions (counted from 1) of the text and the muted text.
constexpr std::size_t theme_text_position = 53;
constexpr std::size_t theme_muted_text_position = 69;

kui::Div centred_row() {
    return std::move(kui::div().flex().flex_row().items_center());
}

}  // namespace

kui::AnyElement SearchableListItemElement::render(kui::Window& window, kui::App& app) && {
    const Theme& theme = Theme::global(app);
    kui::Hsla text = theme.colors.at(theme_text_position);
    auto row = design::apply_type_spec(centred_row(), design::TypeRole::T1);
    // The row spans its list, so that its highlight and hover light the whole row.
    row.id(id_)
        .relative_position()
        .w_full()
        .gap_x(kui::rems(gap_rems))
        .min_h(kui::rems(design::design_geometry("menu_row")))
        .rounded(kui::rems(design::design_geometry("radius")))
        .text_color(text)
        .justify_between()
        .px(kui::rems(design::design_geometry("menu_padding_x")))
        .py(kui::rems(vertical_padding_rems));
    row.refine_style(style_);
    // State looks come after the owner's style and win over it.
    if (!selected_ && !disabled_)
        row = list_row_hover(std::move(row));
    if (selected_)
        row.bg(design::design_color("selected"));
    if (disabled_)
        row.cursor(kui::CursorStyle::not_allowed)
            .text_color(theme.colors.at(theme_muted_text_position));

    auto content = centred_row();
    content.w_full().justify_between().gap_x(kui::rems(gap_rems));
    auto own = centred_row();
    own.w_full();
    for (kui::AnyElement& child : children_)
        own.child(std::move(child));
    content.child(std::move(own));
    if (check_icon_) {
        Icon check = std::move(*check_icon_).with_size(SizeStep::small()).with_color(text);
        // Without its picture the icon keeps its place, so checked and unchecked rows line up.
        if (!checked_)
            check.path = kui::SharedString();
        content.child(std::move(check).render(window, app));
    }
    row.child(std::move(content));
    return kui::into_any(std::move(row));
}

}  // namespace orsolt::ui
