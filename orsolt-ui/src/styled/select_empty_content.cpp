/*
 * Builds the row shown when a select has nothing to list: one centred, faded icon with equal
 * padding above and below.
 */
#include "orsolt-ui/styled/select_empty_content.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace orsolt::ui {

kui::AnyElement default_empty_placeholder(const kui::App& app) {
    // Its own alpha is multiplied by the factor below, so a translucent colour fades further: 0.8
    // with a factor of 0.5 would give 0.4.
    const kui::Hsla muted = theme_muted(Theme::global(app));
    const kui::AbsoluteLength padding =
        kui::rems(empty_placeholder_padding_px / design::design_px_per_rem);
    // Used for both width and height, which keeps the icon square.
    const float icon_side = design::design_geometry("icon_glyph");
    kui::Div row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .justify_center()
        .pt(padding)
        .pb(padding)
        .text_color(muted.with_alpha(muted.a * empty_placeholder_alpha_factor))
        .child(std::move(Icon(IconName::path(empty_placeholder_icon_path)).w(kui::rems(icon_side)))
                   .h(kui::rems(icon_side)));
    return kui::into_any(std::move(row));
}

}  // namespace orsolt::ui
