/*
 * Builds the pane of lap values: a title row, a scrolling list with one row per lap, and shades
 * and a thumb laid over the list. Column widths come from a layout passed in with the values, so
 * painting a row measures no columns. Each build first lets the follow decision move the scroll
 * offset and then derives shades and thumb from the result. The scroll handle, the rows' focus
 * handles and the last follow decision live in a state object of the caller; without it the pane
 * neither follows the active lap nor shows shades or a thumb.
 */
#include "kelvanor-desk/plot/plot_values.hpp"

#include "kelvanor-desk/plot/plot_readout_text.hpp"
#include "kelvanor-desk/plot/plot_values_layout.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
using design::TypeRole;

// Every row of the pane is this tall, so that the lap rows line up with each other.
constexpr float row_height_rem = 20.0F / 14.0F;
constexpr float plot_padding_rem = 8.0F / 14.0F;
constexpr float chip_radius_rem = 4.0F / 14.0F;
constexpr float thumb_inset_rem = 2.0F / 14.0F;
constexpr float thumb_width_rem = 3.0F / 14.0F;
constexpr float least_thumb_rem = 8.0F / 14.0F;
constexpr const char* value_font = "Noto Sans Mono";

// Scales a role's size with the window's rem: at a rem of 14 size_px comes out unchanged, at 28 it
// doubles.
float role_size(TypeRole role, float rem) {
    return design::design_type_spec(role).size_px / 14.0F * rem;
}

// One lap row's values, painted at their slots' places (device pixels turned back into the
// window's logical pixels).
void paint_row(const PlotValuesSnapshot& snapshot, const PlotValuesLayout& layout, std::size_t row,
               bool active, kui::Bounds bounds, kui::Window& window, kui::App& app) {
    const float scale = window.scale_factor();
    // The placement is already cut to the axes and slots that layout and snapshot have in common,
    // so a and k below are valid indices into the snapshot even if the two differ in size.
    const auto placed = place_row_slots(layout, snapshot, scale);
    // In whole device pixels, so that every row centres its texts alike wherever it lies.
    const float cell_height_px = std::round(bounds.size.height * scale);
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t k = 0; k < placed[a].size(); ++k) {
            const PlotChannelSlot& slot = snapshot.axes[a].channels[k];
            if (row >= slot.laps.size())
                continue;  // the slot stays empty; the next one keeps its place
            const PlotValueEntry& entry = slot.laps[row];
            const SlotPlacement& p = placed[a][k];
            // Clips to the slot, so that a text wider than measured is cut off instead of running
            // into its neighbour. Each push needs the pop at the end of the loop body; the skip
            // above happens before the push.
            window.push_content_mask({{bounds.left() + p.slot_left / scale, bounds.top()},
                                      {p.slot_width / scale, cell_height_px / scale}});
            // An entry without text shows a dash, whereas a slot with no entry for this row stays
            // blank.
            const std::string value = entry.value.empty() ? std::string("–") : entry.value;
            // The layout takes its sizes from the same two roles, H2 for the active row and Number
            // for the others. A role changed only here would no longer match the measured slot
            // widths.
            kui::TextStyle value_style = readout_text_style(
                {}, active ? TypeRole::H2 : TypeRole::Number, entry.colour, false);
            // The digits are monospaced, so that the slots measured for them hold every value.
            value_style.font = {.family = value_font, .weight = {400}};
            // Right-aligned in the value box, so a slot's values end at the same place in each
            // row, whatever their length or text size, and the unit can follow at a fixed place.
            paint_readout_line(kui::SharedString(value), value_style, kui::TextAlign::right,
                               p.value_left, cell_height_px, p.value_width, bounds.origin, window,
                               app);
            // unit_left is set only where the layout measured a unit for the slot, so a unit has
            // to be in the measured entries before it can be painted.
            if (p.unit_left && !entry.unit.empty()) {
                kui::TextStyle unit_style =
                    readout_text_style({}, TypeRole::Caption, entry.colour, false);
                unit_style.font.weight = {400};
                paint_readout_line(kui::SharedString(entry.unit), unit_style, kui::TextAlign::left,
                                   *p.unit_left, cell_height_px, p.unit_width, bounds.origin,
                                   window, app);
            }
            window.pop_content_mask();
        }
    }
}

// Each title cell takes its axis's full measured width, including the extra gap that a long title
// needs, so that it spans the same slots as the rows below.
kui::Div title_row(const PlotValuesSnapshot& snapshot, const PlotValuesLayout& layout,
                   float width) {
    auto row = kui::div()
                   .flex()
                   .flex_row()
                   .flex_none()
                   .w_full()
                   .min_w(kui::px(width))
                   .h(kui::rems(row_height_rem));
    // Layout and snapshot may hold different numbers of axes; only the pairs present in both get a
    // title.
    const std::size_t axes = std::min(layout.axes.size(), snapshot.axes.size());
    for (std::size_t a = 0; a < axes; ++a)
        row.child(design::apply_type_spec(kui::div(), TypeRole::L2)
                      .id(kui::ElementId(kui::SharedString("plot-values-axis-title"), a))
                      .flex()
                      .items_center()
                      .w(kui::px(layout.axes[a].width()))
                      .h_full()
                      .px(kui::rems(plot_padding_rem))
                      .overflow_hidden()
                      .whitespace_nowrap()
                      .text_color(design::design_color("muted"))
                      .child(kui::text(kui::SharedString(snapshot.axes[a].title))));
    return row;
}

// The kit's transparent icon control colours: 1 hovered, 2 pressed.
kui::Hsla row_background(int state) {
    return design::button_colors({.kind = design::ButtonKind::transparent_icon},
                                 static_cast<design::ButtonState>(state), false)
        .background;
}

// Each lap row is a tab stop, so the keyboard can reach a row and Enter or Space makes its lap
// the active one. The pane keeps the handles up to the most rows it has shown.
kui::FocusHandle row_focus(const PlotValuesPaneInput& in, std::size_t row) {
    const auto make = [] { return kui::FocusHandle().tab_stop(true).tab_index(0); };
    // Without a state object each call makes a new handle. With one, a row gets the same handle
    // back on each build, which is what lets it keep the focus.
    if (!in.state)
        return make();
    std::vector<kui::FocusHandle>& handles = in.state->row_focus;
    // Handles go by row position, not by lap, so the focus stays at its position when the laps
    // change. Asking for row 3 on an empty list makes four handles.
    while (handles.size() <= row)
        handles.push_back(make());
    return handles[row];
}

kui::Div lap_row(const PlotValuesPaneInput& in,
                 const std::shared_ptr<const PlotValuesSnapshot>& snapshot, std::size_t row,
                 kui::Window& window, kui::App& app) {
    // An empty active_row equals no row number, so then no row is marked.
    const bool active = in.active_row == row;
    const kui::FocusHandle focus = row_focus(in, row);
    // The canvas callback below runs after this function has returned, so it captures its own
    // copies and holds no reference to the input.
    auto layout = in.layout;
    // The element id puts the plot number above the low 16 bits and the row into them: plot 2, row
    // 3 gives 131075. Ids stay distinct between plots as long as the row is below 65536.
    auto element = orsolt::ui::hover_bg_color(
        kui::div()
            .id(kui::ElementId(kui::SharedString("plot-values-row"), (in.plot << 16) | row))
            .aria_label("Set active lap")
            .track_focus(focus)
            .relative_position()
            .flex_none()
            .w_full()
            .min_w(kui::px(in.width))
            .h(kui::rems(row_height_rem))
            .rounded(kui::rems(chip_radius_rem))
            .cursor_pointer()
            .active([](kui::StyleRefinement s) { return std::move(s.bg(row_background(2))); })
            .child(kui::canvas([snapshot, layout, row, active](kui::Bounds b, kui::Window& w,
                                                               kui::App& app) {
                       paint_row(*snapshot, *layout, row, active, b, w, app);
                   }).size_full()),
        row_background(1));
    if (in.activate_row)
        element.on_click([activate = in.activate_row, row](const kui::ClickEvent&, kui::Window&,
                                                           kui::App& app) { activate(row, app); });
    return orsolt::ui::with_focus_ring(std::move(element), focus.is_focused(window), 0.0F, window,
                                       app);
}

// Keeps the active lap's row in view (see follow_active_row) and returns whether the rows
// overflow the viewport, with the row height and content height used.
struct ListGeometry {
    bool overflows = false;
    // Logical pixels, but a whole number of device pixels.
    float row_height = 0.0F;
    float content = 0.0F;
    // Stays 0 without a viewport or state in the input; overflows then stays false too, which
    // suppresses shades and thumb.
    float viewport = 0.0F;
    ScrollShades shades;
};

ListGeometry follow(const PlotValuesPaneInput& in, kui::Window& window) {
    const float rem = window.rem_size();
    const float scale = window.scale_factor();
    ListGeometry g;
    // Snapped to device pixels and turned back: at rem 15 and scale 1 the 21.43 pixels become 21.
    // The content height multiplies this by the number of laps, so a small mismatch with the real
    // rows would add up down the list.
    g.row_height = snap_device(row_height_rem * rem, scale) / scale;
    g.content = static_cast<float>(in.snapshot->laps.size()) * g.row_height;
    if (!in.viewport || !in.state)
        return g;
    g.viewport = *in.viewport;
    RowFollowInput input;
    input.row_height = g.row_height;
    input.viewport = g.viewport;
    input.rem = rem;
    // The scroll handle's y is negative once the list is scrolled down, while the follow logic
    // counts a positive distance from the top. The sign is flipped here, and back again when the
    // offset is set.
    input.offset = -in.state->scroll.offset().y;
    for (const PlotShownLap& lap : in.snapshot->laps)
        input.laps.push_back(lap.identity);
    // A row number past the last lap leaves the active lap unset, and the follow decision then
    // asks for no scrolling.
    if (in.active_row && *in.active_row < input.laps.size())
        input.active = input.laps[*in.active_row];
    const float largest_text =
        std::max({role_size(TypeRole::H2, rem), role_size(TypeRole::Number, rem),
                  role_size(TypeRole::Caption, rem)});
    // The blank strip above and below the largest text in a row, for example 3 for a text of 14 in
    // a row of 20. Hiding no more than this cuts no text, so it does not count as overflow.
    input.text_inset = (g.row_height - largest_text) / 2.0F;
    const std::optional<ScrollFollow> last =
        in.state->follow ? std::optional(*in.state->follow) : std::nullopt;
    const RowFollowDecision decision = follow_active_row(input, last);
    // An empty decision state clears the stored one, so that the next laps to appear count as a
    // change and the active row is followed again.
    in.state->follow = decision.state ? std::make_shared<ScrollFollow>(*decision.state) : nullptr;
    if (decision.scroll_to)
        in.state->scroll.set_offset({0.0F, -*decision.scroll_to});
    g.overflows = decision.overflows;
    if (g.overflows) {
        // Read again because the list may just have been moved; the shades must fit the new
        // offset.
        input.offset = -in.state->scroll.offset().y;
        g.shades = scroll_shades(input, g.content);
    }
    return g;
}

std::optional<kui::Div> scroll_thumb(const ListGeometry& g, float offset, float rem) {
    const float inset = thumb_inset_rem * rem;
    const float track = g.viewport - 2.0F * inset;
    // Insets that use up the whole viewport leave no track, and then there is no thumb.
    if (!g.overflows || !(track > 0.0F))
        return std::nullopt;
    // The thumb takes the share of the track that the viewport has of the content: with viewport
    // 100, content 400 and inset 2 it is 96 * 100 / 400 = 24. Long lists stop at the least height,
    // itself held to half the track so that the thumb can still move.
    const float height =
        std::max(track * g.viewport / g.content, std::min(track / 2.0F, least_thumb_rem * rem));
    const float room = g.content - g.viewport;
    // Overflowing means at least half a pixel of room, so the divisor is not zero. In the example
    // above, offset 150 of 300 gives 2 + 72 / 2 = 38.
    const float top = inset + (track - height) * std::min(offset, room) / room;
    // Positioned against the pane, not the list, hence the added height of the title row.
    return kui::div()
        .absolute()
        .top(kui::px(top + row_height_rem * rem))
        .right(kui::px(inset))
        .w(kui::px(thumb_width_rem * rem))
        .h(kui::px(height))
        .rounded(kui::px(9999))
        .bg(design::design_color("border"));
}

// A shade over one end of the list: the pane's colour, opaque at the list's edge and fading to
// nothing towards the inside, painted one device pixel row at a time.
kui::Div scroll_shade(float top, float height, bool fades_down, kui::Hsla panel) {
    return kui::div()
        .absolute()
        .left(kui::px(0))
        .top(kui::px(top))
        .w_full()
        .h(kui::px(height))
        .child(kui::canvas([fades_down, panel](kui::Bounds b, kui::Window& w, kui::App&) {
                   const float scale = w.scale_factor();
                   const int rows = std::max(1, static_cast<int>(std::ceil(b.size.height * scale)));
                   const float row = b.size.height / static_cast<float>(rows);
                   for (int k = 0; k < rows; ++k) {
                       // Taken at the middle of each pixel row: four rows fading down get the
                       // opacities 0.875, 0.625, 0.375 and 0.125.
                       const float t = (static_cast<float>(k) + 0.5F) / static_cast<float>(rows);
                       const float opaque = fades_down ? 1.0F - t : t;
                       w.fill(
                           {{b.left(), b.top() + row * static_cast<float>(k)}, {b.size.width, row}},
                           panel.with_alpha(opaque));
                   }
               }).size_full());
}

}  // namespace

// The order of steps matters: the list must be followed before shades and thumb are worked out,
// and these are added after the list so that they lie over it.
kui::AnyElement plot_values_pane(const PlotValuesPaneInput& in, kui::Window& window,
                                 kui::App& app) {
    const auto& tokens = design::visualization_tokens();
    const float corner = 8.0F / 14.0F * window.rem_size();
    auto pane = kui::div()
                    .id(kui::ElementId(kui::SharedString("plot-values-pane")))
                    .relative_position()
                    .flex()
                    .flex_col()
                    .flex_none()
                    .w(kui::px(in.width))
                    .h_full()
                    .bg(tokens.panel)
                    .rounded_tr(kui::px(corner))
                    .rounded_br(kui::px(corner))
                    .overflow_hidden();
    // Without values or a layout the pane keeps its width and background but has no content.
    if (!in.snapshot || !in.layout)
        return kui::into_any(std::move(pane));
    pane.child(title_row(*in.snapshot, *in.layout, in.width));
    const ListGeometry geometry = follow(in, window);
    // The zero minimum height lets the list become shorter than its rows; a flex child would
    // otherwise keep its content's height and have nothing to scroll.
    auto list = kui::div()
                    .id(kui::ElementId(kui::SharedString("plot-values-lines"), in.plot))
                    .flex()
                    .flex_col()
                    .flex_1()
                    .min_h(kui::px(0))
                    .overflow_y_scroll();
    // Ties the list to the same handle that the follow step has just read and perhaps moved.
    if (in.state)
        list.track_scroll(in.state->scroll);
    // The rows' painters share one copy of the values.
    const auto snapshot = std::make_shared<const PlotValuesSnapshot>(*in.snapshot);
    for (std::size_t row = 0; row < in.snapshot->laps.size(); ++row)
        list.child(lap_row(in, snapshot, row, window, app));
    pane.child(design::apply_type_spec(std::move(list), TypeRole::Number));
    const float list_top = row_height_rem * window.rem_size();
    if (geometry.shades.top > 0.0F)
        pane.child(scroll_shade(list_top, geometry.shades.top, true, tokens.panel));
    // Placed so that its lower edge meets the end of the viewport.
    if (geometry.shades.bottom > 0.0F)
        pane.child(scroll_shade(list_top + geometry.viewport - geometry.shades.bottom,
                                geometry.shades.bottom, false, tokens.panel));
    if (in.state)
        if (auto thumb = scroll_thumb(geometry, -in.state->scroll.offset().y, window.rem_size()))
            pane.child(std::move(*thumb));
    return kui::into_any(std::move(pane));
}

}  // namespace kelvanor::desk
