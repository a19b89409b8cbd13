#pragma once
// The names a scatter plot gives its axes inside the plot area: the Y axes' names stacked from
// the top-left corner (with several Y axes each after its marker shape, as a legend), the X
// axis's name in the bottom-right corner. A name that does not fit is dropped with every later
// Y name; none is clipped or shortened.

#include <optional>
#include <vector>

#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

struct ScatterNameBoxes {
    std::optional<kui::Bounds> x;
    std::vector<kui::Bounds> y;  // the placed Y names in axis order, each with its marker slot
};

// The X name's text width and line height.
struct ScatterXName {
    float width = 0.0F;
    float line_height = 0.0F;
};

// Places names of the given text widths in `plot`: Y names `y_line` high from (4u, 4u)
// downwards, each `slot` wider for its marker, until one leaves the plot; the X name 4u from the
// right and 1u from the bottom, only inside the plot and more than 2u clear of every placed Y
// name. u is a design pixel (rem / 14).
ScatterNameBoxes place_scatter_axis_names(kui::Bounds plot, float rem, float y_line,
                                          const std::vector<float>& y_widths, float slot,
                                          std::optional<ScatterXName> x_name);

}  // namespace kelvanor::desk
