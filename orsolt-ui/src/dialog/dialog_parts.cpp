// The dialog's blocks: each lays out its fixed styling, then the caller's style, then its children.

#include "orsolt-ui/dialog/dialog_parts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/div.hpp"

namespace orsolt::ui {

namespace {

// A 14th of the root size per design pixel: 8 px at a 14 px root, about 9.1 px at 16.
constexpr float header_gap_rems = 8.f / 14;

// The shared last step of the blocks' render methods. The caller's style is refined in after the
// fixed styling, so it wins wherever both set a value. The children are moved out of the vector,
// which leaves emptied elements behind; a block can be rendered only once, hence the && on the
// render methods.
kui::AnyElement finish(kui::Div block, const kui::StyleRefinement& style,
                       std::vector<kui::AnyElement>& children) {
    block.refine_style(style);
    for (auto& c : children)
        block.child(std::move(c));
    return kui::into_any(std::move(block));
}

}  // namespace

kui::AnyElement DialogHeader::render(kui::Window&, kui::App&) && {
    auto block = kui::div();
    block.flex().flex_col().gap(kui::rems(header_gap_rems));
    return finish(std::move(block), style_, children_);
}

kui::AnyElement DialogTitle::render(kui::Window&, kui::App&) && {
    auto block = kui::div();
    block.id("dialog-title");
    design::apply_type_spec(std::move(block), design::TypeRole::H2);
    return finish(std::move(block), style_, children_);
}

kui::AnyElement DialogDescription::render(kui::Window&, kui::App&) && {
    auto block = kui::div();
    // 0.875 rem is 12.25 px at a 14 px root, so the description scales with the root size.
    block.id("dialog-description")
        .text_size(kui::rems(0.875f))
        .text_color(design::design_color("muted"));
    return finish(std::move(block), style_, children_);
}

kui::AnyElement DialogContent::render(kui::Window&, kui::App& app) && {
    auto block = kui::div();
    block.flex().flex_col().w_full().flex_1().rounded(kui::px(theme_radius_px(app)));
    return finish(std::move(block), style_, children_);
}

kui::AnyElement DialogFooter::render(kui::Window&, kui::App& app) && {
    kui::AbsoluteLength radius = kui::px(theme_radius_px(app));
    auto block = kui::div();
    // A relative line height of 1 makes each text line as tall as its font, so centring works on
    // the text without extra leading.
    block.flex()
        .flex_row()
        .items_center()
        .justify_end()
        .gap(kui::rems(design::design_geometry("dialog_action_gap")))
        .line_height(kui::relative(1))
        .rounded_bl(radius)
        .rounded_br(radius);
    return finish(std::move(block), style_, children_);
}

}  // namespace orsolt::ui
