/*
 * Draws a straight line from the reference lap's car to the other laps' cars, and beside each line
 * a tag with that lap's offset. Lines and tags are painted by separate calls that derive their
 * lines from the same helper, so with the same arguments a tag belongs to a line that is drawn.
 * Everything is worked out in screen space from the frame and transform passed in, and nothing is
 * kept between calls.
 */
#include "widgets/track_map/track_map_offset_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

// The rem size at which one drawing unit equals one pixel; widths and paddings scale from it.
constexpr float root_px = 14.0F;

struct OffsetLine {
    kui::Point from;
    kui::Point to;
    // Points into the frame's laps, so a line must not outlive the frame it was made from.
    const TrackMapLap* lap = nullptr;
};

// The reference lap's car, and each other lap's car inside the bounds.
std::vector<OffsetLine> offset_lines(const TrackMapFrame& frame, std::optional<std::size_t> only,
                                     const MapTransform& transform, kui::Bounds bounds) {
    std::vector<OffsetLine> lines;
    // Without a valid reference index, or below without a car for that lap, there is no common
    // starting point and so no line.
    if (!frame.offset_reference || *frame.offset_reference >= frame.laps.size())
        return lines;
    const TrackMapLap& reference = frame.laps[*frame.offset_reference];
    if (!reference.car)
        return lines;
    const kui::Point from = transform.to_screen(*reference.car);
    for (std::size_t i = 0; i < frame.laps.size(); ++i) {
        const TrackMapLap& lap = frame.laps[i];
        if (i == *frame.offset_reference || (only && *only != i) || !lap.car)
            continue;
        const kui::Point to = transform.to_screen(*lap.car);
        // Only the far end is tested. The reference car may lie outside the bounds, and a line can
        // then come in from beyond the edge.
        if (bounds.contains(to))
            lines.push_back({from, to, &lap});
    }
    return lines;
}

}  // namespace

// Drops the sign, so the tag tells how far apart the cars are but not which is ahead: -1.234 with
// the unit "m" gives "1.23 m". An empty unit leaves no trailing space.
std::string offset_tag_text(double offset, const std::string& unit) {
    std::string text = fmt::format("{:.2f}", std::abs(offset));
    if (!unit.empty())
        text += " " + unit;
    return text;
}

void paint_offset_lines(const TrackMapFrame& frame, std::optional<std::size_t> only,
                        const MapTransform& transform, kui::Bounds bounds, kui::Window& window) {
    const float width = window.rem_size() / root_px;
    kui::StrokeStyle stroke;
    stroke.width = width;
    stroke.cap = kui::LineCap::round;
    for (const OffsetLine& line : offset_lines(frame, only, transform, bounds))
        window.paint_stroke(kui::Path().move_to(line.from).line_to(line.to), line.lap->colour,
                            stroke);
}

void paint_offset_tags(const TrackMapFrame& frame, std::optional<std::size_t> only,
                       const MapTransform& transform, kui::Bounds bounds, kui::Window& window,
                       kui::App& app) {
    const float rem = window.rem_size();
    const float unit = rem / root_px;
    const design::TypeSpec& spec = design::design_type_spec(design::TypeRole::Axis);
    const float font_size = spec.size_px * rem / design::design_px_per_rem;
    const float line_height = spec.line_height_px * rem / design::design_px_per_rem;
    kui::Hsla background = design::design_color("floating");
    background.a = orsolt::ui::design_opacity_clamped("satellite_header");
    for (const OffsetLine& line : offset_lines(frame, only, transform, bounds)) {
        // A lap without a finite offset keeps its line and just goes without a tag.
        if (!line.lap->offset || !std::isfinite(*line.lap->offset))
            continue;
        const std::string text = offset_tag_text(*line.lap->offset, frame.offset_unit);
        kui::TextRun run;
        // The run's length is in bytes and has to cover the whole text, including a unit with
        // characters of several bytes.
        run.len = text.size();
        run.font = {.family = kui::SharedString(spec.font_family),
                    .weight = {static_cast<int>(spec.weight)},
                    .style = kui::FontStyle::normal};
        run.color = design::design_color("foreground");
        const kui::ShapedLine shaped = app.text_system().shape_line(text, font_size, {&run, 1});
        // Four units of padding left and right, one above and below; the text origin at the end of
        // the loop relies on the same figures.
        const float width = shaped.width() + 8.0F * unit;
        const float height = line_height + 2.0F * unit;
        if (!std::isfinite(width) || !std::isfinite(height)) {
            static const auto logger = telemetry::module_logger("kelvanor_desk::telemetry::widget");
            logger->error("Failed to paint an offset tag: {}", "its size is not a number");
            continue;
        }
        // Beside the line's middle, on the side of its normal that points up the screen.
        const float dx = line.to.x - line.from.x;
        const float dy = line.to.y - line.from.y;
        const float length = std::hypot(dx, dy);
        // Used when both cars fall on the same screen point and the line has no direction: the tag
        // then sits straight above them.
        kui::Point normal{0.0F, -1.0F};
        kui::Point along{1.0F, 0.0F};
        if (length > 0.0F) {
            along = {dx / length, dy / length};
            normal = {-along.y, along.x};
            // Screen y grows downwards. A line running right has the normal (0, 1), which points
            // down and is flipped to (0, -1). An upright line has a level normal and is left as it
            // is.
            if (normal.y > 0.0F)
                normal = {-normal.x, -normal.y};
        }
        // Half the tag's extent along the normal plus a gap of four units, which keeps the tag
        // clear of the line at any slope. For a tag of 40 by 16 and a unit of 1 that is 12 from a
        // level line and 24 from an upright one.
        const float away =
            (std::abs(along.x) * height + std::abs(along.y) * width) / 2.0F + 4.0F * unit;
        kui::Point centre{(line.from.x + line.to.x) / 2.0F + normal.x * away,
                          (line.from.y + line.to.y) / 2.0F + normal.y * away};
        const float margin = 4.0F * unit;
        // The middle of a line may lie near or past the edge, so the tag is pulled back inside the
        // margin. The std::max keeps the upper limit from falling below the lower one, which
        // std::clamp does not allow; in a panel too narrow for the tag, it stays at the left
        // margin and overhangs on the right.
        centre.x = std::clamp(centre.x, bounds.left() + margin + width / 2.0F,
                              std::max(bounds.left() + margin + width / 2.0F,
                                       bounds.right() - margin - width / 2.0F));
        centre.y = std::clamp(centre.y, bounds.top() + margin + height / 2.0F,
                              std::max(bounds.top() + margin + height / 2.0F,
                                       bounds.bottom() - margin - height / 2.0F));
        const kui::Bounds box{{centre.x - width / 2.0F, centre.y - height / 2.0F}, {width, height}};
        window.paint_quad({.bounds = box,
                           .radii = kui::Corners<kui::Pixels>::all(4.0F * unit),
                           .background = background,
                           .border_color = {},
                           .border_widths = {}});
        window.paint_shaped_line(shaped, {box.left() + 4.0F * unit, box.top() + unit}, line_height);
    }
}

}  // namespace kelvanor::desk::widgets
