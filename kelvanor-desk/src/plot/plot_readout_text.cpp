/*
 * Styles, places and paints single lines of readout text. A design type role becomes a text style
 * in rems; painting shapes the text with its style, aligns it across the cell and takes line
 * height and vertical offset from readout_line_placement. Cell sizes and x_px are in device pixels
 * while the origin and shaped widths are not, so the former are divided by the scale factor before
 * they are combined.
 */
#include "kelvanor-desk/plot/plot_readout_text.hpp"

#include <cmath>

#include "ui-framework/app.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;

// The design's sizes are pixels at its 14-pixel root.
constexpr float design_rem_px = 14.0F;

// The nearest whole number, a half going towards zero: 16.5 gives 16, -16.5 gives -16.
float round_half_down(float value) {
    // Rounding the magnitude treats both signs alike, and copysign then restores the sign.
    return std::copysign(std::ceil(std::abs(value) - 0.5F), value);
}

}  // namespace

kui::TextStyle readout_text_style(kui::TextStyle base, design::TypeRole role, kui::Hsla colour,
                                  bool underline) {
    const design::TypeSpec& spec = design::design_type_spec(role);
    base.font.family = kui::SharedString(spec.font_family);
    base.font_size = kui::rems(spec.size_px / design_rem_px);
    base.line_height = kui::rems(spec.line_height_px / design_rem_px);
    base.font.weight = {static_cast<int>(spec.weight)};
    base.color = colour;
    // The flag can only add an underline; one already set in the base style stays.
    if (underline)
        base.underline = true;
    return base;
}

ReadoutLinePlacement readout_line_placement(float line_height, float cell_height_px,
                                            float scale_factor) {
    // The height is snapped to whole device pixels. A height of 16.3 at scale 2 is 32.6, snaps to
    // 33 and returns as 16.5; in a cell of 40 the offset is 3.5, floored to 3. A cell lower than
    // the line gives a negative offset.
    const float snapped = round_half_down(line_height * scale_factor) / scale_factor;
    const float offset = std::floor((cell_height_px - std::ceil(snapped * scale_factor)) * 0.5F);
    return {.line_height = snapped, .offset_px = offset};
}

void paint_readout_line(const kui::SharedString& text, const kui::TextStyle& style,
                        kui::TextAlign alignment, float x_px, float cell_height_px,
                        float cell_width_px, kui::Point origin, kui::Window& window,
                        kui::App& app) {
    if (text.empty())
        return;
    const float rem = window.rem_size();
    const float scale = window.scale_factor();
    const ReadoutLinePlacement placed =
        readout_line_placement(style.line_height_px(rem), cell_height_px, scale);
    // A single run spans the whole text, so its length must equal the text's size.
    const kui::TextRun run{.len = text.size(),
                           .font = style.font,
                           .color = style.color,
                           .underline = style.underline,
                           .underline_color = style.underline_color};
    const kui::ShapedLine line =
        app.text_system().shape_line(text.view(), style.font_size_px(rem), {&run, 1});
    const float width = cell_width_px / scale;
    float left = x_px / scale + origin.x;
    // A cell 100 wide with a line of 60 adds 40 for right and 20 for centre. A line wider than its
    // cell starts left of it in both cases.
    if (alignment == kui::TextAlign::right)
        left += width - line.width();
    else if (alignment == kui::TextAlign::center)
        left += (width - line.width()) * 0.5F;
    window.paint_shaped_line(line, {left, placed.offset_px / scale + origin.y}, placed.line_height);
}

}  // namespace kelvanor::desk
