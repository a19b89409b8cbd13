#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {
constexpr float tooltip_padding_px = 6;
}  // namespace

kui::AnyElement TooltipView::render(kui::Window&, kui::Context<TooltipView>&) {
    const kui::AbsoluteLength padding =
        kui::rems(tooltip_padding_px / orsolt::ui::design::design_px_per_rem);
    return kui::into_any(kui::div()
                             .p(padding)
                             .bg(orsolt::ui::design::design_color("floating"))
                             .text_color(orsolt::ui::design::design_color("foreground"))
                             .child(kui::text(text)));
}

kui::AnyView reset_offset_tooltip(kui::Window&, kui::App& app) {
    return kui::to_any_view(app.new_entity_with(TooltipView{reset_offset_text}));
}

}  // namespace kelvanor::desk
