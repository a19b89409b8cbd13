#include "gallery/font_scale_row.hpp"

#include "gallery/gallery_parts.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

void set_gallery_root_size(float size, kui::Window& window, kui::App& app) {
    Theme::global_mut(app).font_size = size;
    window.set_rem_size(size);
    window.refresh();
}

kui::Div font_scale_row(kui::Window& window, kui::App& app) {
    auto row = kui::div();
    row.flex().flex_row().flex_wrap().items_center().gap(kui::rems(8.f / 14));
    const float current = Theme::global(app).font_size;
    std::uint64_t index = 0;
    for (const FontScale& scale : gallery_font_scales) {
        const float size = scale.root_size_px;
        row.child(Button("gallery-scale", index++)
                      .label(scale.label)
                      .selected(size == current)
                      .on_click([size](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                          set_gallery_root_size(size, w, a);
                      })
                      .render(window, app));
    }
    row.child(kui::div()
                  .text_color(design::design_color("support"))
                  .child(gallery_role_text(gallery_font_scale_hint, design::TypeRole::T2)));
    return row;
}

}  // namespace orsolt::ui
