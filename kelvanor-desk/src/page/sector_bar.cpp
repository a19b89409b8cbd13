/*
 * Draws a strip of lap sectors with the zoom controls beside it. Segments and buttons write to the
 * shared cursor state, and the next draw reads the visible range back from there through
 * zoom_ranges. Widths take a second path: an invisible canvas stores the painted bounds of the
 * sector area in the window's element state and asks for another draw, in which the segment texts
 * are fitted to that width. The placement and zoom functions near the end work on plain numbers
 * and need no app.
 */
#include "kelvanor-desk/page/sector_bar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/sector_selection.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/util/sector_texts.hpp"
#include "kelvanor-desk/components/font_preload.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/progress/progress.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/line_width.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

// The smallest step of a double at 1: ranges narrower than this show nothing.
constexpr double smallest_range = 2.220446049250313e-16;
// Each step about a centre rounds its ends a little, so after as many steps out as went in the
// width falls an ulp or two short of the lap's: a width within this fraction of the lap's covers
// it (a billionth of the lap is far below a pixel).
constexpr double covering_fraction = 1.0 - 1e-9;
// The zoom depth is full at 2^5 = 32 times magnification.
constexpr double full_depth_doublings = 5.0;
// Used both as the strip's own padding and in the first width estimate of render_sector_bar, so
// the two stay in step.
constexpr float strip_side_padding_px = 4.0F;

// Token values count rems, so every length taken through here grows and shrinks with the window's
// rem size.
float geometry_px(std::string_view token, const kui::Window& window) {
    return design::design_geometry(token) * window.rem_size();
}

// ---- the laps the strip compares ----

struct StripLaps {
    std::optional<LapHandle> displayed;
    std::optional<LapHandle> compared;
    std::optional<LapHandle> reference;
};

// The followed live lap counts only while it is also among the selected laps; otherwise the caller
// falls back to the reference or the highlighted lap.
std::optional<LapHandle> followed_live_lap(const SelectedLaps& selection, const kui::App& app) {
    const auto* roles = app.try_global<LiveLapRoles>();
    if (roles == nullptr || !roles->followed_lap)
        return std::nullopt;
    for (const LapHandle& lap : ordered_laps(selection))
        if (lap.id() == *roles->followed_lap)
            return lap;
    return std::nullopt;
}

StripLaps strip_laps(const kui::App& app) {
    const auto* global = app.try_global<SelectedLapsEntity>();
    if (global == nullptr)
        return {};
    const SelectedLaps& selection = global->entity.read(app);
    StripLaps laps{.displayed = std::nullopt,
                   .compared = highlighted_lap(selection),
                   .reference = selection.reference};
    // A lap compared with itself would show a zero difference everywhere, so the first other
    // selected lap takes its place. With A as both highlight and reference and the laps A, B, C,
    // the compared lap becomes B. With A alone it stays empty and the segments show no times.
    if (laps.compared && laps.reference && laps.compared->id() == laps.reference->id()) {
        laps.compared.reset();
        for (const LapHandle& lap : ordered_laps(selection))
            if (lap.id() != laps.reference->id()) {
                laps.compared = lap;
                break;
            }
    }
    // The displayed lap is chosen apart from the compared pair: the followed live lap first, then
    // the reference, then the highlight. It only decides whether there is anything to show and
    // zoom, and takes no part in the time differences.
    laps.displayed = followed_live_lap(selection, app);
    if (!laps.displayed)
        laps.displayed = laps.reference ? laps.reference : highlighted_lap(selection);
    return laps;
}

std::optional<double> sector_seconds(const kui::App& app, const LapHandle& lap, std::size_t i) {
    const auto data = lap_data(app, lap);
    if (!data)
        return std::nullopt;
    const auto span = data->sector(i);
    // A sector that is not complete gives no time, so a lap still under way is compared only in
    // the sectors it has finished.
    if (!span || span->status != telemetry::SectorStatus::Complete)
        return std::nullopt;
    return telemetry::sector_duration(*span);
}

// The lap's and the reference's times in the sector, when both are usable.
std::optional<std::pair<double, double>> sector_comparison(const kui::App& app,
                                                           const StripLaps& laps, std::size_t i) {
    if (!laps.compared || !laps.reference)
        return std::nullopt;
    const auto lap = sector_seconds(app, *laps.compared, i);
    const auto reference = sector_seconds(app, *laps.reference, i);
    // Because a reference time of zero or less ends here, the percentage text is never asked for
    // with such a divisor.
    if (!lap || !reference || !std::isfinite(*lap) || !std::isfinite(*reference) ||
        *reference <= 0.0)
        return std::nullopt;
    return std::pair{*lap, *reference};
}

// ---- the zoom ----

std::optional<ZoomRanges> zoom_ranges(const kui::App& app) {
    const auto* cursor = app.try_global<CursorEntity>();
    // Without a lap on show there is nothing to zoom, even where the track gives the axis its
    // length.
    if (cursor == nullptr || !strip_laps(app).displayed)
        return std::nullopt;
    const CursorState& state = cursor->entity.read(app);
    const auto full = cursor_extent(state, app);
    if (!full)
        return std::nullopt;
    // Without a set range the whole extent counts as visible. The zoomed flag keeps the two cases
    // apart, even where a set range happens to equal the extent.
    return ZoomRanges{.visible = state.visible.value_or(*full),
                      .full = *full,
                      .zoomed = state.visible.has_value()};
}

// The visible part of the lap, when the ranges can be worked with.
std::optional<AxisRange> visible_part(const ZoomRanges& ranges) {
    const auto [vs, ve] = ranges.visible;
    const auto [fs, fe] = ranges.full;
    // The visible range may reach past the lap and is cut to it: 4000 to 6000 on a lap of 0 to
    // 5000 gives 4000 to 5000. A range wholly outside, such as 6000 to 7000, ends up with its end
    // before its start and is turned away below.
    const double start = std::max(fs, vs);
    const double end = std::min(fe, ve);
    // The finiteness tests are needed beside the width tests, because every ordered comparison
    // with a NaN is false and would let it through.
    if (!std::isfinite(vs) || !std::isfinite(ve) || !std::isfinite(fs) || !std::isfinite(fe) ||
        ve <= vs || fe - fs <= smallest_range || end - start <= 0.0)
        return std::nullopt;
    return AxisRange{start, end};
}

// An empty range clears the zoom, so callers that merely have no target must not pass it on.
// Without a cursor global the call does nothing.
void set_zoom_range(kui::App& app, const std::optional<AxisRange>& range) {
    if (const auto* cursor = app.try_global<CursorEntity>())
        app.update(cursor->entity,
                   [&](CursorState& state, CursorContext& cx) { set_visible(state, cx, range); });
}

void highlight_sector(kui::App& app, const AxisRange& range, bool hovered) {
    const auto* cursor = app.try_global<CursorEntity>();
    if (cursor == nullptr)
        return;
    app.update(cursor->entity, [&](CursorState& state, CursorContext& cx) {
        const auto extent = cursor_extent(state, cx.app());
        // The highlight is cut to the axis extent when there is one; without an extent the
        // sector's range goes in as it is.
        set_highlighted_range(state, cx, extent ? clamp_ends(range, *extent) : range, hovered);
    });
}

// ---- drawing ----

kui::Hsla delta_color(double lap, double reference) {
    // The sign is judged after rounding to whole milliseconds, so a difference too small to read
    // gets the neutral colour: 31.2404 s against 31.2400 s is 0.4 ms and rounds to zero, while
    // 31.239 s against 31.240 s is -1 ms and counts as faster.
    const double milliseconds = std::round((lap - reference) * 1000.0);
    if (milliseconds < 0)
        return design::design_color("success");
    return design::design_color(milliseconds > 0 ? "danger" : "support");
}

kui::Div typed(design::TypeRole role, std::string text, kui::Hsla color) {
    auto element = kui::div();
    design::apply_type_spec(std::move(element), role);
    element.text_color(color).child(kui::text(kui::SharedString(std::move(text))));
    return element;
}

// The role's font at its size in the window's pixels.
FontAtSize sector_role_font(design::TypeRole role, float rem) {
    // The spec gives its size in design pixels, which are turned into rems and then into the
    // window's pixels. A size of 12 at 16 design pixels per rem becomes 15 in a window whose rem
    // is 20. Measuring and preloading both go through here, so they ask for the same font at the
    // same size.
    const design::TypeSpec& spec = design::design_type_spec(role);
    return {.font = {.family = kui::SharedString(spec.font_family),
                     .weight = {static_cast<int>(spec.weight)},
                     .style = kui::FontStyle::normal},
            .size_px = spec.size_px / design::design_px_per_rem * rem};
}

// A text's drawn width in the role, in the window's pixels, rounded up.
float text_px(const std::string& text, design::TypeRole role, const kui::Window& window,
              kui::App& app) {
    const FontAtSize font = sector_role_font(role, window.rem_size());
    return std::ceil(kui::line_width(app.text_system(), text, font.font, font.size_px));
}

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        // UTF-8 continuation bytes have 10 as their top bits and do not start a character, so the
        // cut never falls inside one. The first two characters of "Kéys" take three bytes, as the
        // é has two. A text with no more characters than asked for comes back whole.
        const bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts_character && seen++ == count)
            break;
    }
    return text.substr(0, end);
}

// What a segment of the width shows besides its label.
struct SegmentTexts {
    bool any = true;  // false: too narrow even for the label
    bool name = false;
    bool time = false;
    bool percent = false;
};

SegmentTexts fit_texts(float width_px, const std::string& label, const std::string& name,
                       const std::optional<TimeDeltaTexts>& deltas, const kui::Window& window,
                       kui::App& app) {
    const float gap = geometry_px("sector_header_padding", window);
    const float label_px = text_px(label, design::TypeRole::H2, window, app);
    // The label needs a padding on both sides. With a padding of 8 and a label of 20, a segment
    // under 36 pixels shows no text at all.
    if (width_px < 2 * gap + label_px)
        return {.any = false};
    // Without times the second row belongs to the name alone. It needs no measuring, since the
    // drawn name is cut with an ellipsis where the room ends.
    if (!deltas)
        return {.name = !name.empty()};
    // The room is rounded down while the text widths are rounded up, so a borderline text is left
    // out rather than clipped.
    const float available = std::floor(width_px - 2 * gap);
    const float time_px = text_px(deltas->delta, design::TypeRole::Axis, window, app);
    const float percent_px = text_px(deltas->percent, design::TypeRole::Axis, window, app);
    // The percentage shares the first row with the label. With a label of 20, a gap of 8 and a
    // percentage of 40, it needs 68 pixels between the paddings, whatever the second row holds.
    const bool percent = available >= label_px + gap + percent_px;
    if (!name.empty()) {
        const float name_px = text_px(name, design::TypeRole::L2, window, app);
        // Next to the time the name must have room for at least its first three characters and an
        // ellipsis. A very short name can be narrower than that shortened form, which is why the
        // smaller of the two widths counts.
        const std::string shortened = first_characters(name, 3) + "…";
        const float short_px =
            std::min(name_px, text_px(shortened, design::TypeRole::L2, window, app));
        // With 100 pixels available, a time of 50 and a gap of 8, the name has 42 left and is
        // shown if its short form fits in them.
        if (short_px <= available - time_px - gap)
            return {.name = true, .time = true, .percent = percent};
    }
    // From here name and time no longer fit side by side. The time wins the row if it fits by
    // itself; if not, the name takes the row and the percentage is dropped along with the time.
    if (time_px > available)
        return {.name = !name.empty()};
    return {.time = true, .percent = percent};
}

kui::AnyElement segment_texts(std::size_t i, const std::optional<std::string>& name,
                              const std::optional<std::pair<double, double>>& times, float width_px,
                              const kui::Window& window, kui::App& app) {
    const float padding = geometry_px("sector_header_padding", window);
    auto column = kui::div();
    column.flex()
        .flex_col()
        .size_full()
        .p(kui::px(padding))
        .gap(kui::px(geometry_px("sector_header_label_gap", window)));
    const std::string label = fmt::format("S{}", i + 1);
    std::optional<TimeDeltaTexts> deltas;
    if (times)
        deltas = format_time_delta(times->first, times->second);
    const std::string shown_name = name.value_or("");
    const SegmentTexts fit = fit_texts(width_px, label, shown_name, deltas, window, app);
    if (!fit.any)
        return kui::into_any(std::move(column));  // an empty box that still hovers and clicks
    const kui::Hsla color =
        times ? delta_color(times->first, times->second) : design::design_color("support");
    auto first = kui::div();
    first.flex().flex_row().justify_between().child(
        typed(design::TypeRole::H2, label, design::design_color("foreground")));
    // The percent and time flags are set only after fit_texts has found deltas present, and that
    // is what makes the dereferences here and further down valid.
    if (fit.percent)
        first.child(typed(design::TypeRole::Axis, deltas->percent, color));
    auto second = kui::div();
    second.flex().flex_row().justify_between().gap(kui::px(padding));
    // The whole name goes in and the layout cuts it, so it uses all the room the time leaves. The
    // time below may not shrink, so the name is the one that gives way.
    if (fit.name)
        second.child(typed(design::TypeRole::L2, shown_name, design::design_color("muted"))
                         .overflow_hidden()
                         .whitespace_nowrap()
                         .text_ellipsis());
    if (fit.time)
        second.child(typed(design::TypeRole::Axis, deltas->delta, color).flex_shrink_0());
    column.child(std::move(first)).child(std::move(second));
    return kui::into_any(std::move(column));
}

// ---- the segment's tooltip ----

// What a comparison tooltip shows: the compared lap and the reference, each with its colour and
// its time in the sector.
struct SectorTooltip {
    std::string title;
    std::string name;
    std::string lap_label;
    kui::Hsla lap_colour;
    kui::Hsla reference_colour;
    double lap_seconds = 0;
    double reference_seconds = 0;
};

kui::Div number_text(std::string text, kui::Hsla colour) {
    return typed(design::TypeRole::Number, std::move(text), colour).whitespace_nowrap();
}

// One row per label: a round dot in its colour, then the label.
std::vector<kui::Div> sector_tooltip_legend_rows(
    const std::vector<std::pair<std::string, kui::Hsla>>& labels, const kui::Window& window) {
    const float dot = geometry_px("sector_dot", window);
    std::vector<kui::Div> rows;
    for (const auto& [label, colour] : labels) {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(kui::px(geometry_px("action_gap", window)));
        row.child(kui::div().flex_none().size(kui::px(dot)).rounded(kui::px(dot / 2)).bg(colour))
            .child(number_text(label, design::design_color("support")));
        rows.push_back(std::move(row));
    }
    return rows;
}

kui::AnyElement render_sector_tooltip(const SectorTooltip& tip, const kui::Window& window) {
    auto column = kui::div();
    column.flex().flex_col().gap(kui::px(geometry_px("action_gap", window)));
    column.child(typed(design::TypeRole::Number, tip.title, design::design_color("foreground")));
    if (!tip.name.empty())
        column.child(typed(design::TypeRole::Number, tip.name, design::design_color("muted")));
    for (kui::Div& row : sector_tooltip_legend_rows(
             {{tip.lap_label, tip.lap_colour}, {"Reference", tip.reference_colour}}, window))
        column.child(std::move(row));
    const auto times =
        sector_tooltip_rows(tip.lap_seconds, tip.reference_seconds, {tip.lap_label, "Reference"});
    // Only the times are taken from these rows, because the legend rows above already carry the
    // labels.
    for (const SectorTooltipRow* row : {&times.first, &times.second})
        column.child(number_text(row->time, design::design_color("foreground")));
    const TimeDeltaTexts delta = format_time_delta(tip.lap_seconds, tip.reference_seconds);
    const kui::Hsla colour = delta_color(tip.lap_seconds, tip.reference_seconds);
    column.child(number_text(delta.percent, colour)).child(number_text(delta.delta, colour));
    return kui::into_any(std::move(column));
}

// With a usable comparison the laps' times and their difference; else "S{n}: {name}", or the
// label alone.
kui::TooltipBuilder sector_bar_tooltip(std::size_t i, const std::optional<std::string>& name,
                                       const std::optional<std::pair<double, double>>& times,
                                       const StripLaps& laps, const kui::App& app) {
    const std::string label = fmt::format("S{}", i + 1);
    const std::string shown_name = name.value_or("");
    if (!times || !laps.compared || !laps.reference)
        return orsolt::ui::text_tooltip(
            kui::SharedString(shown_name.empty() ? label : label + ": " + shown_name));
    // This point is reached only with a compared lap, and strip_laps takes that lap from this same
    // global, so the unchecked lookup finds it.
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    // The tooltip is built later, on hover, so it carries its own copies of labels, colours and
    // times instead of holding on to the selection read here.
    SectorTooltip tip{.title = label,
                      .name = shown_name,
                      .lap_label = lap_label(app, *laps.compared),
                      .lap_colour = trace_color(selection, *laps.compared, true),
                      .reference_colour = trace_color(selection, *laps.reference, true),
                      .lap_seconds = times->first,
                      .reference_seconds = times->second};
    return [tip = std::move(tip)](kui::Window& window, kui::App& a) {
        return orsolt::ui::Tooltip::element(
                   [tip](kui::Window& w, kui::App&) { return render_sector_tooltip(tip, w); })
            .build(window, a);
    };
}

kui::AnyElement render_segment(std::size_t i, const AxisRange& range,
                               const SectorSegmentPlace& place, const StripLaps& laps,
                               float strip_px, kui::Window& window, kui::App& app) {
    // The global and both pointers are followed unchecked; sector_area has tested all three before
    // it calls this, and any new caller has to do the same.
    const auto& track = app.global<GlobalTrack>().track->track;
    const auto& sectors = track->sectors();
    const std::optional<std::string> name = i < sectors.size() ? sectors[i].name : std::nullopt;
    const auto times = sector_comparison(app, laps, i);
    const auto* cursor = app.try_global<CursorEntity>();
    // The mark is read from the shared cursor state by exact equality of both ends, not from a
    // hover flag of the segment's own.
    const bool marked = cursor && cursor->entity.read(app).highlighted == range;
    const float radius = geometry_px("radius", window);
    auto segment = kui::div();
    // The handlers run after this function has returned, so they capture the range and the index
    // by value. The index also gives each segment an id of its own.
    segment.id(kui::ElementId("sector-segment", static_cast<std::uint64_t>(i)))
        .absolute()
        .top(kui::px(0))
        .h_full()
        .left(kui::relative(place.left))
        .w(kui::relative(place.right - place.left))
        .overflow_hidden()
        .bg(design::design_color(marked ? "hover" : (i % 2 == 0 ? "selected" : "secondary")))
        .on_hover([range](bool hovered, kui::Window&, kui::App& a) {
            highlight_sector(a, range, hovered);
        })
        .on_click([i](const kui::ClickEvent&, kui::Window&, kui::App& a) { zoom_to_sector(a, i); })
        .tooltip(sector_bar_tooltip(i, name, times, laps, app));
    segment = orsolt::ui::hover_bg_token_hover(std::move(segment));
    // Only a segment that reaches an end of the visible range lies in a corner of the area; those
    // in between keep square corners.
    if (place.round_left)
        segment.rounded_tl(kui::px(radius));
    if (place.round_right)
        segment.rounded_tr(kui::px(radius));
    // The place is given in fractions of the area, while texts are measured in pixels. A segment
    // from 0.25 to 0.5 on a strip of 800 pixels is fitted to 200.
    segment.child(
        segment_texts(i, name, times, (place.right - place.left) * strip_px, window, app));
    return kui::into_any(std::move(segment));
}

// Until a sector shows, the fonts of its texts are loaded off the frame, once for each rem size:
// the text system's fonts are the process's, so one load serves every window.
void preload_segment_fonts(const kui::Window& window, kui::App& app) {
    static std::optional<float> preloaded_rem;
    const float rem = window.rem_size();
    if (preloaded_rem == rem)
        return;
    // The size is noted before the load is asked for, so further draws at the same size return
    // above without asking again.
    preloaded_rem = rem;
    std::vector<FontAtSize> fonts;
    // These are the roles that fit_texts measures with. A role added to the segments but not here
    // would have its font loaded during a frame.
    for (design::TypeRole role :
         {design::TypeRole::H2, design::TypeRole::Axis, design::TypeRole::L2})
        fonts.push_back(sector_role_font(role, rem));
    preload_fonts(app, fonts);
}

// Where the sector area was last painted: its segments' texts are fitted to that width, which
// the files panel beside the pages, or a narrow value column, makes smaller than the window.
struct SectorBarBounds {
    std::optional<kui::Bounds> painted;
};
using SharedSectorBarBounds = std::shared_ptr<SectorBarBounds>;

SharedSectorBarBounds sector_bar_bounds(kui::Window& window) {
    // The shared pointer lets the canvas callback, which runs at paint time, write into the very
    // object that a later draw reads its width from.
    return window.element_state<SharedSectorBarBounds>(
        kui::ElementId("sector-bar-bounds"), [] { return std::make_shared<SectorBarBounds>(); });
}

bool same_bounds(const std::optional<kui::Bounds>& stored, const kui::Bounds& painted) {
    // A number that is not a number never equals, so such bounds are always stored again.
    return stored && stored->origin.x == painted.origin.x && stored->origin.y == painted.origin.y &&
           stored->size.width == painted.size.width && stored->size.height == painted.size.height;
}

// Stores the new bounds; the bar draws again with them once the paint has ended, never while it
// runs.
void store_sector_bar_bounds(kui::App& app, const SharedSectorBarBounds& stored,
                             const kui::Bounds& painted, kui::WindowHandle window) {
    // The bounds are stored before the refresh is queued, so the draw it causes already reads the
    // new width.
    stored->painted = painted;
    app.defer([window](kui::App& a) {
        (void)a.update_window(window, [](kui::Window& w, kui::App&) { w.refresh(); });
    });
}

// An invisible element filling the sector area that reports its painted bounds when they change.
kui::AnyElement sector_bar_bounds_reporter(SharedSectorBarBounds stored) {
    auto reporter = kui::canvas(
        [stored](kui::Bounds bounds, kui::Window& window, kui::App& app) {
            // This test ends the loop of paint, store and refresh: without it each paint would ask
            // for another draw and the window would never come to rest.
            if (!same_bounds(stored->painted, bounds))
                store_sector_bar_bounds(app, stored, bounds, window.handle());
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    reporter.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(reporter));
}

kui::Div sector_area(const StripLaps& laps, float strip_px, kui::Window& window, kui::App& app) {
    auto area = kui::div();
    // The reporter goes in before the early return below, so the width is already known when the
    // first segments appear.
    area.child(sector_bar_bounds_reporter(sector_bar_bounds(window)));
    const float radius = geometry_px("radius", window);
    area.id("sector-bar")
        .relative_position()
        .flex_grow()
        .h(kui::px(geometry_px("sector_header", window)))
        .rounded_tl(kui::px(radius))
        .rounded_tr(kui::px(radius))
        .overflow_hidden();
    const auto* track = app.try_global<GlobalTrack>();
    const auto ranges = zoom_ranges(app);
    // The order of the tests matters: each pointer is checked before the next one is reached
    // through it, and the ranges before their ends are read.
    if (!laps.displayed || track == nullptr || !track->track || !track->track->track || !ranges ||
        ranges->visible.second - ranges->visible.first <= smallest_range || strip_px <= 0) {
        preload_segment_fonts(window, app);
        return area;
    }
    const std::size_t count = track->track->track->sectors().size();
    for (std::size_t i = 0; i < count; ++i) {
        // A sector without a range is skipped but keeps its number: if the second of three has
        // none, the bar shows S1 and S3.
        const auto range = sector_range(app, i);
        if (!range)
            continue;
        // Sectors outside the visible range get no place, so zooming in builds fewer segments
        // instead of hiding some.
        if (const auto place = sector_segment_place(*range, ranges->visible))
            area.child(render_segment(i, *range, *place, laps, strip_px, window, app));
    }
    return area;
}

// Zooming out as far as the whole lap leaves no zoom: the plots show the full lap and the reset
// has nothing left to undo, so one click is enough to say "Full lap shown".
void zoom_out_clicked(const std::optional<AxisRange>& target, const AxisRange& full,
                      kui::App& app) {
    // An empty target means there is no step to take. Passing it on would clear the zoom instead
    // of leaving it as it is.
    if (!target)
        return;
    set_zoom_range(app, *target == full ? std::nullopt : target);
}

// The target only decides here whether the button is enabled; what a click does lies wholly in the
// callback.
kui::AnyElement zoom_button(const char* id, kui::SharedString icon, const char* tooltip,
                            std::optional<AxisRange> target,
                            std::function<void(kui::App&)> clicked) {
    return kui::into_any(
        orsolt::ui::Button(id)
            .icon(kui::SharedString(icon))
            .tooltip(tooltip)
            .variant({design::ButtonKind::transparent_icon, {}})
            .size(orsolt::ui::SizeStep::xsmall())  // a compact tile
            .disabled(!target)
            .on_click([clicked = std::move(clicked)](const kui::ClickEvent&, kui::Window&,
                                                     kui::App& a) { clicked(a); }));
}

kui::AnyElement zoom_controls(float width_px, kui::Window& window, kui::App& app) {
    const auto ranges = zoom_ranges(app);
    // Both targets are worked out at draw time and captured by the buttons, so a click goes to the
    // range that was on offer in that frame. On a lap of 0 to 5000 with 1000 to 3000 visible,
    // zooming in leads to 1500 to 2500 and zooming out to 0 to 4000.
    const auto in = zoom_step(ranges, 0.5);
    const auto out = zoom_step(ranges, 2.0);
    const AxisRange full = ranges ? ranges->full : AxisRange{};
    const float padding = geometry_px("plot_padding", window);
    auto buttons = kui::div();
    buttons.flex()
        .flex_row()
        .gap(kui::px(geometry_px("action_gap", window)))
        .h(kui::px(geometry_px("compact_tile", window)))
        .child(zoom_button("zoom-out-plot", IconName::path(IconName::figma_zoom_out), "Zoom out",
                           out, [out, full](kui::App& a) { zoom_out_clicked(out, full, a); }))
        .child(zoom_button("zoom-in-plot", IconName::path(IconName::figma_zoom_in), "Zoom in", in,
                           [in](kui::App& a) {
                               // set_zoom_range takes an empty range as a reset, so a missing
                               // target must be stopped here.
                               if (in)
                                   set_zoom_range(a, in);
                           }));
    // The reset follows the flag and not the widths, so it stays available for a set range even
    // when the ranges cannot be worked with.
    const bool zoomed = ranges && ranges->zoomed;
    const std::string_view state_text = zoom_state_text(ranges);
    auto state = typed(design::TypeRole::Caption, std::string(state_text),
                       design::design_color("foreground"));
    state.whitespace_nowrap();
    // In the plots' value column, however narrow, a state that needs more room is cut with an
    // ellipsis (the button's label says it whole); a column left to the layout says it whole.
    if (width_px > 0)
        state.min_w(kui::px(0)).overflow_hidden().text_ellipsis();
    else
        state.flex_shrink_0();
    // The state over the depth bar, both inside the reset button.
    auto content = kui::div();
    content.flex()
        .flex_col()
        .w_full()
        .gap(kui::px(2))
        .child(std::move(state))
        .child(orsolt::ui::Progress::make(kui::ElementId("plot-zoom-progress"))
                   .value(zoom_depth(ranges))
                   .color(design::design_color("primary"))
                   .render(window, app));
    auto reset = orsolt::ui::Button("reset-plot-zoom")
                     .accessible_label(std::string(state_text))
                     .child(kui::into_any(std::move(content)))
                     .tooltip(std::string(zoom_reset_text))
                     .size(orsolt::ui::SizeStep::xsmall())
                     .compact(true)  // the value column is narrow: the state takes what it can
                     .disabled(!zoomed)
                     .on_click([](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                         set_zoom_range(a, std::nullopt);
                     });
    auto column = kui::div();
    column.flex()
        .flex_col()
        .flex_shrink_0()
        .px(kui::px(padding))
        .child(std::move(buttons))
        .child(kui::into_any(std::move(reset)));
    // Exactly the plots' value column, so that the segments end where the plots' data area does.
    if (width_px > 0)
        column.w(kui::px(width_px)).overflow_hidden();
    return kui::into_any(std::move(column));
}

}  // namespace

std::optional<SectorSegmentPlace> sector_segment_place(const AxisRange& sector,
                                                       const AxisRange& visible) {
    const auto [s, e] = sector;
    const auto [x0, x1] = visible;
    const double span = x1 - x0;
    // Written as a negation, the first test also turns away a NaN span. A sector that merely
    // touches the view has no width in it: 0 to 1000 gets no segment when 1000 to 3000 is visible.
    if (!(span > smallest_range) || std::min(e, x1) <= std::max(s, x0))
        return std::nullopt;
    // Ends at or beyond the view become exactly 0 and 1 instead of a quotient that might miss them
    // by a rounding error, and the corner flags below depend on that. With 2000 to 4000 visible, a
    // sector from 1000 to 2500 runs from 0 to 0.25 and is rounded on the left only.
    const double left = s <= x0 ? 0.0 : (s - x0) / span;
    const double right = e >= x1 ? 1.0 : (std::min(e, x1) - x0) / span;
    return SectorSegmentPlace{.left = static_cast<float>(left),
                              .right = static_cast<float>(right),
                              .round_left = left <= 0.0,
                              .round_right = right >= 1.0};
}

// Gives the range one zoom step away, or nothing when the step would change nothing or cannot be
// worked out. A factor below one zooms in and one above zooms out, both about the centre of the
// visible part.
std::optional<AxisRange> zoom_step(const std::optional<ZoomRanges>& ranges, double factor) {
    if (!ranges)
        return std::nullopt;
    const auto part = visible_part(*ranges);
    if (!part)
        return std::nullopt;
    const auto [fs, fe] = ranges->full;
    const double full_width = fe - fs;
    const double width = std::min(full_width, (part->second - part->first) * factor);
    // When the new width covers the lap, this exact copy of the full range is the result.
    // zoom_out_clicked recognises it by equality and clears the zoom.
    AxisRange next = ranges->full;
    if (width < full_width * covering_fraction) {
        const double centre = (part->first + part->second) / 2.0;
        // Near an end of the lap the range is shifted instead of cut, so it keeps its width. With
        // 4000 to 5000 visible on a lap of 0 to 5000, doubling about 4500 would start at 3500 and
        // run past the end, so the start moves to 3000.
        const double start = std::min(std::max(fs, centre - width / 2.0), fe - width);
        // The outer min keeps a rounding error in start plus width from carrying the range past
        // the lap's end.
        next = {start, std::min(fe, start + width)};
    }
    // After very many steps in, both ends can round to the same number, and that is no range. A
    // result equal to the current view is dropped too, which disables the button.
    if (!(next.second > next.first) || next == ranges->visible)
        return std::nullopt;
    return next;
}

float zoom_depth(const std::optional<ZoomRanges>& ranges) {
    if (!ranges)
        return 0.0F;
    const auto part = visible_part(*ranges);
    if (!part)
        return 0.0F;
    // The difference of the logarithms counts how often the lap's width has been halved. A view of
    // 1250 on a lap of 5000 is two halvings, so the bar stands at 2 / 5, or 40. The whole lap
    // gives 0, and anything past 32 times stays at 100.
    const double doublings =
        std::log2(ranges->full.second - ranges->full.first) - std::log2(part->second - part->first);
    return static_cast<float>(std::clamp(doublings / full_depth_doublings, 0.0, 1.0) * 100.0);
}

std::string_view zoom_state_text(const std::optional<ZoomRanges>& ranges) {
    // A view that visible_part turns away gets the same text as missing ranges, matching zoom_step
    // and zoom_depth, which give nothing and zero for both.
    if (!ranges || !visible_part(*ranges))
        return zoom_unusable_text;
    return ranges->zoomed ? zoom_reset_text : zoom_full_text;
}

kui::AnyElement render_sector_bar(float value_column_px, kui::Window& window, kui::App& app) {
    // A width of zero leaves the controls' column to the layout. The estimate below then sets
    // nothing aside for it, until the first paint reports the real width of the sector area.
    const float controls_width_px = value_column_px;
    const float padding = geometry_px("plot_padding", window);
    // The area's width as last painted; before its first paint, what the window leaves it.
    const auto painted = sector_bar_bounds(window)->painted;
    // With a window of 1200, a value column of 100, a plot padding of 8 and the side padding of 4,
    // the estimate is 1200 - 100 - 24 - 8 = 1068. A window narrower than its paddings gives zero,
    // for which sector_area builds no segments.
    const float strip_px =
        painted ? std::max(0.0F, painted->size.width)
                : std::max(0.0F, window.viewport_size().width - controls_width_px -
                                     2 * (padding + strip_side_padding_px) - padding);
    const float radius = geometry_px("radius", window);
    auto panel = kui::div();
    panel.flex()
        .flex_row()
        .size_full()
        .px(kui::px(padding))
        .bg(design::visualization_tokens().panel)
        .rounded_tl(kui::px(radius))
        .rounded_tr(kui::px(radius))
        .child(sector_area(strip_laps(app), strip_px, window, app))
        .child(zoom_controls(controls_width_px, window, app));
    auto strip = kui::div();
    strip.id("sector-strip")
        .w_full()
        .flex_shrink_0()
        .h(kui::px(geometry_px("sector_header", window)))
        .px(kui::px(strip_side_padding_px))
        .child(std::move(panel));
    return kui::into_any(std::move(strip));
}

}  // namespace kelvanor::desk
