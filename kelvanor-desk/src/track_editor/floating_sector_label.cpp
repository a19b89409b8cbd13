/*
 * Builds the small chip that floats beside one sector's start on the track map and shows the
 * sector's number, its position value and a caption. The sector is chosen first, then its start
 * sample is checked against the outline, turned into a position hint and projected into canvas
 * coordinates. An empty result at any of these steps means no label. The texts are measured before
 * placement because the corner depends on the size of the box, and the elements then get the same
 * fonts, sizes and spaces that were measured.
 */
#include "kelvanor-desk/track_editor/floating_sector_label.hpp"

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/track_editor/sector_label_placement.hpp"
#include "kelvanor-desk/track_editor/track_editor.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/line_width.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float label_height_px = 26.0F;
constexpr float label_padding_px = 4.0F;
constexpr float label_offset_px = 10.0F;
constexpr float map_margin_px = 4.0F;
// The track's direction at a sector's start is read this many outline points either side.
constexpr std::size_t direction_reach = 3;

// Scales a length written for a 14 px rem to the window's rem: 26 stays 26 at a rem of 14 and
// becomes 39 at 21.
float px_of(float value, const kui::Window& window) {
    return value / 14.0F * window.rem_size();
}

kui::Font font_of(design::TypeRole role) {
    const auto& spec = design::design_type_spec(role);
    kui::Font font;
    font.family = kui::SharedString(spec.font_family);
    font.weight.value = static_cast<int>(spec.weight);
    return font;
}

float font_size_of(design::TypeRole role, const kui::Window& window) {
    return design::design_type_spec(role).size_px / design::design_px_per_rem * window.rem_size();
}

// One run of the label's text, its measured width rounded up to a whole pixel.
struct LabelRun {
    std::string text;
    design::TypeRole role;
    kui::Hsla colour;
    float width = 0;
};

LabelRun measured(std::string text, design::TypeRole role, kui::Hsla colour, kui::Window& window,
                  kui::App& app) {
    // Has to run before the return below, which moves the text away. Rounding up afterwards keeps
    // the run's box from being narrower than its text.
    const float width =
        kui::line_width(app.text_system(), text, font_of(role), font_size_of(role, window));
    return {std::move(text), role, colour, std::ceil(width)};
}

// Window coordinates become canvas coordinates by taking off the canvas's top left corner. The
// index is not checked here, so callers must keep it inside the outline.
kui::Point on_map(const TrackEditor& editor, std::size_t point) {
    const auto& at = editor.outline().projected[point];
    const kui::Point screen = editor.world_to_screen({at.east, at.north});
    return {screen.x - editor.canvas_bounds().left(), screen.y - editor.canvas_bounds().top()};
}

}  // namespace

// A dragged row wins over a hovered one, and both win over the row of the current position. The
// hover is known by the id of a name input, so the rows are searched for it; an id that belongs to
// no row falls through to the position row.
std::optional<std::size_t> labelled_sector(const TrackEditor& editor) {
    if (editor.dragged_row())
        return editor.dragged_row();
    if (const auto hovered = editor.hovered_row()) {
        const auto& rows = editor.sectors();
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].name_input.id() == *hovered)
                return row;
    }
    return editor.position_row();
}

std::optional<kui::AnyElement> floating_sector_label(const TrackEditor& editor, kui::Window& window,
                                                     kui::App& app) {
    const std::optional<std::size_t> row = labelled_sector(editor);
    const EditorOutline& outline = editor.outline();
    // The row may come straight from the editor's drag or position state, so it is checked before
    // it indexes the sectors.
    if (!row || *row >= editor.sectors().size())
        return std::nullopt;
    const std::uint64_t point = editor.sectors()[*row].start_sample;
    // The distances and the projected points are both read at this index, so it must lie inside
    // both lengths.
    if (point >= outline.cumulative_distances.size() || point >= outline.size())
        return std::nullopt;
    const SectorPositionContext context{.outline_distances_m = outline.cumulative_distances,
                                        .cue_points = editor.markers(),
                                        .closed = outline.closed,
                                        .lap_length_m = outline.lap_length,
                                        .distance_unit = sector_distance_unit(app)};
    const auto hint = sector_position_hint(context, point);
    if (!hint)
        return std::nullopt;
    const auto p = static_cast<std::size_t>(point);
    const kui::Point anchor = on_map(editor, p);
    const kui::Size area = editor.canvas_bounds().size;
    // A start outside the canvas gets no label instead of one pinned to the edge; a start exactly
    // on the edge still gets one.
    if (anchor.x < 0 || anchor.x > area.width || anchor.y < 0 || anchor.y > area.height)
        return std::nullopt;

    const kui::Hsla text_colour = design::design_color("foreground");
    // Rows count from 0 and labels from 1, so row 0 reads S1.
    const LabelRun runs[] = {
        measured(fmt::format("S{}", *row + 1), design::TypeRole::T1, design::design_color("muted"),
                 window, app),
        measured(hint->value, design::TypeRole::Number, text_colour, window, app),
        measured(hint->caption, design::TypeRole::T1, text_colour, window, app)};
    const float padding = px_of(label_padding_px, window);
    // The three runs share one rem of room between them: most of it sets the number apart, and
    // the value and its caption stay one word-space apart, as the sector list writes them.
    const float value_space = 0.25F * window.rem_size();
    // At a rem of 16 px these are 0, 12 and 4. Their sum is the one rem added to the width below,
    // so the two have to change together.
    const float run_spaces[] = {0.0F, window.rem_size() - value_space, value_space};
    float width = 2 * padding + window.rem_size();
    for (const LabelRun& run : runs)
        width += run.width;
    const kui::Size box{width, px_of(label_height_px, window)};
    // The reach is cut off at both ends and does not wrap round, even on a closed outline. With
    // 100 points, point 1 reads 0 and 4, and point 98 reads 95 and 99.
    const kui::Point behind = on_map(editor, p >= direction_reach ? p - direction_reach : 0);
    const kui::Point ahead = on_map(editor, std::min(p + direction_reach, outline.size() - 1));
    const kui::Point corner = place_sector_label({.anchor = anchor,
                                                  .direction = ahead - behind,
                                                  .offset = px_of(label_offset_px, window),
                                                  .box = box,
                                                  .area = area,
                                                  .margin = px_of(map_margin_px, window)});

    // The corner is counted from the canvas's top left, like the anchor, so the label has to sit
    // in a parent that starts there.
    auto label = settings_form::tinted_chip(design::design_color("border"));
    label.id("track-editor-sector-label")
        .absolute()
        .left(kui::px(corner.x))
        .top(kui::px(corner.y))
        .w(kui::px(box.width))
        .h(kui::px(box.height))
        .px(kui::px(padding))
        .py(kui::px(0))
        .flex()
        .flex_row()
        .items_center()
        .whitespace_nowrap();
    // Each run is held to its measured width and may not shrink or grow, which keeps the sum of
    // runs, spaces and padding equal to the box that was placed.
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        const LabelRun& run = runs[i];
        label.child(kui::div()
                        .flex_none()
                        .ml(kui::px(run_spaces[i]))
                        .w(kui::px(run.width))
                        .text_color(run.colour)
                        .font_family(font_of(run.role).family)
                        .font_weight(font_of(run.role).weight.value)
                        .text_size(kui::px(font_size_of(run.role, window)))
                        .child(kui::text(kui::SharedString(run.text))));
    }
    return kui::into_any(std::move(label));
}

}  // namespace kelvanor::desk
