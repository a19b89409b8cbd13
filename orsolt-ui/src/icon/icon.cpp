#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

float glyph_rems(SizeStep::Kind kind) {
    bool compact = kind == SizeStep::Kind::xsmall || kind == SizeStep::Kind::small;
    return design::design_geometry(compact ? "compact_glyph" : "icon_glyph");
}

}  // namespace

Icon::Icon() {
    float glyph = design::design_geometry("compact_glyph");
    base.flex_grow(0).flex_shrink_0().flex_basis(kui::auto_length()).size(kui::rems(glyph));
}

Icon::Icon(kui::SharedString icon_path) : Icon() {
    path = std::move(icon_path);
}

Icon Icon::clone() const {
    Icon copy;
    copy.path = path;
    copy.style_value.refine(style_value);
    copy.size_step = size_step;
    copy.text_color = text_color;
    return copy;
}

kui::Svg Icon::render(kui::Window& window, kui::App&) && {
    kui::Svg svg = std::move(base);
    svg.style() = style_value;
    svg.flex_shrink_0();
    // Without its own colour the icon takes the text colour it is painted in.
    if (text_color)
        svg.text_color(*text_color);
    if (!style_value.size_value.width && !style_value.size_value.height)
        svg.size(kui::px(design::design_geometry("compact_glyph") * window.rem_size()));
    if (size_step) {
        if (size_step->kind == SizeStep::Kind::pixels)
            svg.size(kui::px(size_step->pixels));
        else
            svg.size(kui::rems(glyph_rems(size_step->kind)));
    }
    return std::move(svg).path(path);
}

}  // namespace orsolt::ui
