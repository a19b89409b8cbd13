/*
 * Builds a wrapping row with one button per entry of gallery_font_scales, each with a click
 * handler for its own size.
 */
#include "gallery/font_scale_row.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/root/sample_click_handlers.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

kui::Div font_scale_row(kui::Window& window, kui::App& app) {
    auto row = kui::div();
    row.flex().flex_row().flex_wrap().items_center().gap(kui::rems(8.f / 14));
    // The exact comparison below works because the table holds whole numbers, which a float stores
    // exactly. A theme size of 13 selects no button.
    const float current = Theme::global(app).font_size;
    std::uint64_t index = 0;
    for (const FontScale& scale : gallery_font_scales) {
        row.child(Button("gallery-scale", index++)
                      .label(scale.label)
                      .selected(scale.root_size_px == current)
                      .on_click(gallery_scale_handler(scale.root_size_px))
                      .render(window, app));
    }
    return row;
}

}  // namespace orsolt::ui
