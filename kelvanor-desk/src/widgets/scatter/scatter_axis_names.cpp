/*
 * Places axis names inside a scatter plot, with y names stacked down from the top left and the x
 * name at the bottom right. The y names are placed first and take precedence: the x name is left
 * out if it would leave the plot or come too close to them.
 */
#include "kelvanor-desk/widgets/scatter/scatter_axis_names.hpp"

namespace kelvanor::desk {
namespace {

constexpr float root_px = 14.0F;
constexpr float corner_inset = 4.0F;  // design pixels
constexpr float bottom_inset = 1.0F;
constexpr float clearance = 2.0F;

bool overlaps(const kui::Bounds& a, const kui::Bounds& b) {
    // Strict comparisons, so boxes that merely share an edge do not overlap.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
}

}  // namespace

ScatterNameBoxes place_scatter_axis_names(kui::Bounds plot, float rem, float y_line,
                                          const std::vector<float>& y_widths, float slot,
                                          std::optional<ScatterXName> x_name) {
    // Scales the insets and clearance with the root size: at a rem of 28 the corner inset is 8.
    // The widths and line heights passed in are used as they are.
    const float u = rem / root_px;
    ScatterNameBoxes boxes;
    const float x = plot.left() + corner_inset * u;
    float y = plot.top() + corner_inset * u;
    for (const float width : y_widths) {
        const float box_width = slot + width;
        // Stops at the first name that does not fit, even if a later one is narrower, so box i
        // always belongs to width i.
        if (x + box_width > plot.right() || y + y_line > plot.bottom())
            break;
        boxes.y.push_back({{x, y}, {box_width, y_line}});
        y += y_line;
    }
    if (!x_name)
        return boxes;
    const kui::Bounds name{{plot.right() - corner_inset * u - x_name->width,
                            plot.bottom() - bottom_inset * u - x_name->line_height},
                           {x_name->width, x_name->line_height}};
    if (name.left() < plot.left() || name.right() > plot.right() || name.top() < plot.top() ||
        name.bottom() > plot.bottom())
        return boxes;
    const float c = clearance * u;
    const kui::Bounds grown{{name.left() - c, name.top() - c},
                            {name.size.width + 2 * c, name.size.height + 2 * c}};
    for (const kui::Bounds& placed : boxes.y)
        if (overlaps(grown, placed))
            return boxes;
    boxes.x = name;
    return boxes;
}

}  // namespace kelvanor::desk
