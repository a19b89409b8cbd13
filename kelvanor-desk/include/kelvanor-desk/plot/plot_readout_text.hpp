#pragma once
// The texts of a plot's readouts (a trace's value and its unit in the values pane): their style,
// taken from a typography role of the kit, and one line of such text painted into a cell, its
// line box snapped to whole device pixels and centred in the cell's height. The pane decides the
// texts, the roles and where the cells lie.

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/text_style.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// The base style with the role's family, size and line height (as rems of the 14-pixel root),
// weight and `colour`; `underline` turns the style's underline on, else the base's stays.
kui::TextStyle readout_text_style(kui::TextStyle base, orsolt::ui::design::TypeRole role,
                                  kui::Hsla colour, bool underline);

// Where a line of `line_height` logical pixels sits in a cell `cell_height_px` device pixels
// high: its line height snapped to device pixels (a half rounds down), and the offset of its top
// in whole device pixels below the cell's top.
struct ReadoutLinePlacement {
    float line_height = 0.0F;
    float offset_px = 0.0F;
};
ReadoutLinePlacement readout_line_placement(float line_height, float cell_height_px,
                                            float scale_factor);

// One line of `text` in `style`, aligned within the cell that starts `x_px` device pixels right
// of `origin` (the pane's top-left, in logical pixels) and is `cell_width_px` wide; an empty
// text paints nothing.
void paint_readout_line(const kui::SharedString& text, const kui::TextStyle& style,
                        kui::TextAlign alignment, float x_px, float cell_height_px,
                        float cell_width_px, kui::Point origin, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
