#pragma once
// One monochrome vector icon drawn from an embedded SVG ("icons/<name>.svg"). It takes the text
// colour around it unless it is given its own. Without a size step or a size in its style it is
// square at the "compact_glyph" size; a size in the style wins over that, a size step over both.

#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/color.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/svg.hpp"

#include <optional>

namespace kui {
class Window;
class App;
}  // namespace kui

namespace orsolt::ui {

struct Icon : kui::Styled<Icon> {
    kui::Svg base;
    kui::StyleRefinement style_value;   // the caller's; replaces the base's style when drawn
    std::optional<SizeStep> size_step;  // wins over any size in the style
    kui::SharedString path;
    std::optional<kui::Hsla> text_color;

    // A new icon: no path, no size step, no colour, the base at the "compact_glyph" size.
    Icon();
    explicit Icon(kui::SharedString icon_path);

    // A new icon with the source's path (shared, not copied), its style refined over an empty
    // one, and copies of its size step and colour.
    Icon clone() const;

    Icon&& with_path(kui::SharedString p) {
        path = std::move(p);
        return std::move(*this);
    }
    Icon&& with_size(SizeStep s) {
        size_step = s;
        return std::move(*this);
    }
    Icon&& with_color(kui::Hsla c) {
        text_color = c;
        return std::move(*this);
    }
    kui::StyleRefinement& style() { return style_value; }

    kui::Svg render(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
