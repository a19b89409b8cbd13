/*
 * Builds the reset offset's tooltip in two forms: the fixed words alone, or those words followed
 * by a given offset in a monospaced font.
 */
#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"

#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

constexpr float words_to_offset_gap_px = 6.F;

}  // namespace

kui::AnyView reset_offset_tooltip(kui::Window& window, kui::App& app) {
    return orsolt::ui::text_tooltip(reset_offset_text)(window, app);
}

kui::AnyElement reset_offset_tooltip_content(const std::string& offset_text, kui::Window& window) {
    auto offset = kui::div();
    offset.font_family("Noto Sans Mono")
        .font_weight(400)
        .child(kui::text(kui::SharedString(offset_text)));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .gap(kui::px(words_to_offset_gap_px / 14.F * window.rem_size()))
        .child(kui::text(reset_offset_text))
        .child(std::move(offset));
    return kui::into_any(std::move(row));
}

kui::TooltipBuilder compact_reset_offset_tooltip(std::string offset_text) {
    // Both closures own a copy of the text, so the builder outlives the caller's string; the inner
    // one copies rather than moves, leaving the outer text intact for another call.
    return [offset_text = std::move(offset_text)](kui::Window& window, kui::App& app) {
        return orsolt::ui::Tooltip::element([offset_text](kui::Window& w, kui::App&) {
                   return reset_offset_tooltip_content(offset_text, w);
               })
            .build(window, app);
    };
}

}  // namespace kelvanor::desk
