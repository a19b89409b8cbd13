/*
 * Builds the control bar that lies over the videos, with a progress track to seek on and buttons
 * for sound, playing and speed. It draws from a model of the current values and reports input
 * through the given actions. Positions go two ways: a fraction of the range places the fill and
 * the knob, and `seek_position` turns a pointer's x back into a place in the range, from track
 * bounds recorded at layout. The bar also reports its own rectangle, which the shade of each tile
 * reads when it paints.
 */
#include "kelvanor-desk/video/video_overlay_bar.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "kelvanor-desk/components/hover_slider/hover_slider.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// A range shorter than this counts as no range, which keeps the fraction from being divided by
// nearly nothing.
constexpr double shortest_range = 1e-6;
constexpr float button_size = 32.0F;
constexpr float track_top = 24.0F;
constexpr float track_height = 3.0F;
constexpr float knob_size = 9.0F;
constexpr float shade_alpha = 0.9F;

// The bar's lengths are design pixels at the default root size of 14, so they grow with the
// window's rem size (the theme's font size) as the tiles around the bar do.
kui::AbsoluteLength design_px(float px) {
    // At 14 pixels to the rem, 32 becomes about 2.29 rem, which is 64 pixels on screen once the
    // root size is 28.
    return kui::rems(px / design::design_px_per_rem);
}

// Left edge and width in window coordinates. The width stays 0 until the first layout, and
// `seek_position` answers a width of 0 with no seek.
struct TrackBounds {
    float x = 0, width = 0;
};

// A drag of the progress track shows nothing at the pointer: the knob itself follows.
struct ProgressDragView {
    kui::AnyElement render(kui::Window&, kui::Context<ProgressDragView>&) {
        return kui::into_any(kui::div());
    }
};

// The listener below hears moves from the whole window, so the panel's id in the payload tells
// this track's drag from that of another bar. A drag of something else has no such payload and
// answers false.
bool dragging_track_of(const kui::Window& window, kui::EntityId panel) {
    const kui::ActiveDrag* drag = window.active_drag();
    const ProgressBarDrag* payload = drag ? drag->payload_as<ProgressBarDrag>() : nullptr;
    return payload && payload->panel == panel;
}

bool is_distance(CursorAxis axis) {
    return axis == CursorAxis::distance || axis == CursorAxis::track_distance;
}

kui::AnyElement number_text(std::string text, const char* colour) {
    return kui::into_any(design::apply_type_spec(kui::div(), design::TypeRole::Number)
                             .text_color(design::design_color(colour))
                             .child(kui::text(kui::SharedString(std::move(text)))));
}

// The tooltip carries the shortcut's current keys, as "{text} ({keys})", when it has any.
kui::AnyElement control_button(const char* id, const char* icon, std::string_view tooltip,
                               std::optional<ShortcutId> shortcut,
                               std::function<void(kui::App&)> run, kui::Window& window,
                               kui::App& app) {
    // The tooltip may carry the shortcut's keys; the accessible label is the plain text without
    // them.
    auto button =
        orsolt::ui::Button(id)
            .icon(kui::SharedString(fmt::format("icons/{}.svg", icon)))
            .variant({design::ButtonKind::transparent_icon, {}})
            .size(orsolt::ui::SizeStep::px(button_size))
            .tooltip(shortcut ? label_with_shortcut(tooltip, *shortcut, ShortcutPlatform::other)
                              : std::string(tooltip))
            .accessible_label(std::string(tooltip));
    button = std::move(button).on_click(
        [run = std::move(run)](const kui::ClickEvent&, kui::Window&, kui::App& a) { run(a); });
    return kui::into_any(std::move(button).render(window, app));
}

// The groups start from the same 104 and share the spare width equally, which keeps the play
// buttons in the middle of a full row. The minimum of 0 lets a group become narrower than its
// content.
kui::Div group() {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .flex_grow()
        .flex_basis(design_px(104))
        .min_w(kui::px(0))
        .items_center()
        .justify_center()
        .gap(design_px(4));
    return row;
}

kui::AnyElement progress_area(const OverlayBarModel& model, const OverlayBarActions& actions) {
    const double fraction = progress_fraction(model.position, model.range);
    auto times = kui::div();
    times.flex().flex_row().w_full().justify_between().gap(design_px(4));
    // Without a range both times show a dash, even though the model still carries a position.
    const bool ranged = model.range.has_value();
    times.child(number_text(
        progress_text(ranged ? std::optional(model.position) : std::nullopt, model.axis),
        "foreground"));
    times.child(number_text(
        progress_text(ranged ? std::optional(model.range->second) : std::nullopt, model.axis),
        "muted"));

    auto fill = kui::div();
    fill.h_full()
        .w(kui::Length(kui::relative(static_cast<float>(fraction))))
        .bg(design::design_color("foreground"));
    auto track = kui::div();
    track.absolute()
        .left(kui::px(0))
        .right(kui::px(0))
        .top(design_px(track_top))
        .h(design_px(track_height))
        .bg(design::design_color("border"))
        .child(std::move(fill));
    // The knob is centred on the track both ways. The margin of -4.5 puts its middle on the
    // fraction, and its top at 24 - 3 = 21 puts its middle at 25.5, which is also the middle of
    // the track from 24 to 27.
    auto knob = kui::div();
    knob.absolute()
        .left(kui::Length(kui::relative(static_cast<float>(fraction))))
        .ml(design_px(-knob_size / 2))
        .top(design_px(track_top - 3))
        .w(design_px(knob_size))
        .h(design_px(knob_size))
        .rounded(design_px(knob_size / 2))
        .bg(design::design_color("foreground"));

    // The track's bounds as laid out this frame, for the seek under the pointer. A drag begun on
    // the track seeks wherever the pointer goes in the window, clamped to the track's ends.
    auto bounds = std::make_shared<TrackBounds>();
    // The first function runs at layout and fills in the bounds; the second runs at paint and sets
    // up the listener that reads them through the shared pointer.
    auto recorder = kui::canvas(
        [bounds](kui::Bounds b, kui::Window&, kui::App&) {
            *bounds = {b.origin.x, b.size.width};
        },
        [seek = actions.seek, bounds, panel = model.panel](kui::Bounds, kui::Window& window,
                                                           kui::App&) {
            // Listening on the window keeps the seek going when the pointer leaves the thin track.
            // The phase test stops one move from seeking twice, once on the way down and once on
            // the way up.
            window.on_mouse_move([seek, bounds, panel](const kui::MouseMoveEvent& event,
                                                       kui::DispatchPhase phase, kui::Window& w,
                                                       kui::App& app) {
                if (phase == kui::DispatchPhase::bubble && !event.left_window() &&
                    dragging_track_of(w, panel))
                    seek(event.position.x, bounds->x, bounds->width, app);
            });
        });
    // It spans the area from edge to edge as the track does, so its x and width hold for the track
    // as well.
    recorder.absolute().left(kui::px(0)).top(kui::px(0)).size_full();

    // Much taller than the line it serves: it reaches from 12 down to the area's foot at 32, so a
    // press need not hit the 3 pixels of the track.
    auto hitbox = kui::div();
    hitbox.id("progress-bar-hitbox")
        .absolute()
        .top(design_px(12))
        .left(kui::px(0))
        .right(kui::px(0))
        .bottom(kui::px(0))
        .cursor_pointer();
    hitbox.on_mouse_down(kui::MouseButton::left,
                         [seek = actions.seek, bounds](const kui::MouseDownEvent& event,
                                                       kui::Window&, kui::App& app) {
                             seek(event.position.x, bounds->x, bounds->width, app);
                         });
    // Covers the moves between the press and the start of the drag. Once a drag is active the
    // window listener answers instead, so no move seeks twice.
    hitbox.on_mouse_move([seek = actions.seek, bounds](const kui::MouseMoveEvent& event,
                                                       kui::Window& w, kui::App& app) {
        if (event.dragging() && !event.left_window() && !w.has_active_drag())
            seek(event.position.x, bounds->x, bounds->width, app);
    });
    hitbox.on_drag(ProgressBarDrag{model.panel},
                   [](const ProgressBarDrag&, kui::Point, kui::Window&, kui::App& app) {
                       return kui::to_any_view(app.new_entity_with(ProgressDragView{}));
                   });

    // The hitbox is added last so that it lies over the times, the track and the knob and receives
    // the press itself.
    auto area = kui::div();
    area.relative_position()
        .flex_shrink_0()
        .w_full()
        .h(design_px(32))
        .child(std::move(times))
        .child(std::move(track))
        .child(std::move(knob))
        .child(std::move(recorder))
        .child(std::move(hitbox));
    return kui::into_any(std::move(area));
}

kui::AnyElement button_row(const OverlayBarModel& model, const OverlayBarActions& actions,
                           const OverlaySliders& sliders, kui::Window& window, kui::App& app) {
    // The tooltip names what a click will do, while the icon shows the present state.
    auto volume = group();
    volume.child(HoverSlider{
        .trigger = control_button("volume", volume_icon(model.muted, model.volume),
                                  model.muted ? "Unmute" : "Mute", ShortcutId::VideoMute,
                                  actions.toggle_mute, window, app),
        .slider = sliders.volume,
        .id = std::string("volume-slider"),
        .visibility = sliders.volume_open}
                     .render(window, app));
    auto centre = group();
    centre.flex_wrap()
        .child(control_button("prev", "figma-step-back", "Previous frame",
                              ShortcutId::VideoPreviousFrame, actions.previous_frame, window, app))
        .child(control_button("play", model.playing ? "figma-pause" : "figma-play",
                              model.playing ? "Pause" : "Play", ShortcutId::VideoPlayPause,
                              actions.toggle_playing, window, app))
        .child(control_button("next", "figma-step-forward", "Next frame",
                              ShortcutId::VideoNextFrame, actions.next_frame, window, app));
    auto speed = group();
    // Slider steps can miss 1 by a rounding error, so a speed this close still counts as normal.
    const bool normal = std::abs(model.speed - 1.0F) < 1e-6F;
    speed.flex_wrap()
        .child(
            HoverSlider{.trigger = control_button("speed", "figma-timer", "Reset Playback Speed",
                                                  std::nullopt, actions.reset_speed, window, app),
                        .slider = sliders.speed,
                        .id = std::string("speed-slider"),
                        .visibility = sliders.speed_open}
                .render(window, app))
        .child(number_text(speed_text(model.speed), normal ? "support" : "foreground"));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .flex_wrap()
        .w_full()
        .min_h(design_px(32))
        .items_center()
        .gap(design_px(4))
        .child(std::move(volume))
        .child(std::move(centre))
        .child(std::move(speed));
    return kui::into_any(std::move(row));
}

}  // namespace

// Only `laid_out` is tested before it is called; every other action must hold a function.
kui::AnyElement video_overlay_bar(const OverlayBarModel& model, OverlayBarActions actions,
                                  const OverlaySliders& sliders, kui::Window& window,
                                  kui::App& app) {
    auto column = kui::div();
    column.flex()
        .flex_col()
        .w_full()
        .flex_shrink_0()
        .pt(design_px(24))
        .pr(design_px(8))
        .pb(design_px(10))
        .pl(design_px(8))
        .gap(design_px(4))
        .child(progress_area(model, actions))
        .child(button_row(model, actions, sliders, window, app));

    // Reported at layout, so that the shades find this frame's rectangle when they paint, though
    // their tiles are added before the bar.
    auto recorder = kui::canvas(
        [laid_out = actions.laid_out](kui::Bounds b, kui::Window&, kui::App&) {
            if (laid_out)
                laid_out({b.origin.x, b.origin.y, b.size.width, b.size.height});
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    recorder.absolute().left(kui::px(0)).top(kui::px(0)).size_full();

    auto bar = kui::div();
    // The tiles shade the picture under the bar themselves (`tile_shade`).
    bar.id("video-overlay")
        .absolute()
        .left(kui::px(model.inset))
        .right(kui::px(model.inset))
        .bottom(kui::px(model.inset))
        .opacity(model.opacity)
        .block_mouse()
        .child(std::move(column))
        .child(std::move(recorder));
    // Caught on the way down, before a button or slider inside can keep the press to itself.
    bar.capture_any_mouse_down([pressed = actions.pointer_pressed](const kui::MouseDownEvent& e,
                                                                   kui::Window&, kui::App& app) {
        pressed(e.position.x, e.position.y, app);
    });
    // The area below is not hovered while the pointer is over the bar, so the bar passes on the
    // moves itself, with whether a button is held.
    bar.on_mouse_move(
        [moved = actions.pointer_moved](const kui::MouseMoveEvent& e, kui::Window&, kui::App& app) {
            if (!e.left_window())
                moved(e.position.x, e.position.y, e.pressed_button.has_value(), app);
        });
    // While the bar fades out, this last child covers the others and takes the mouse, so a
    // vanishing button cannot be clicked.
    if (model.hiding) {
        auto blocker = kui::div();
        blocker.absolute().left(kui::px(0)).top(kui::px(0)).size_full().block_mouse();
        bar.child(std::move(blocker));
    }
    return kui::into_any(std::move(bar));
}

// Distances are rounded to whole metres, 1234.6 giving 1235 m. The other axes read as seconds,
// 83.4567 giving 83.457 s.
std::string progress_text(std::optional<double> value, CursorAxis axis) {
    if (!value)
        return "\u2014";
    return is_distance(axis) ? fmt::format("{:.0f} m", *value) : fmt::format("{:.3f} s", *value);
}

// In a range from 10 to 30 the position 15 gives 0.25, and positions outside give 0 or 1. A range
// that runs downwards works too: 25 between 30 and 10 is also 0.25.
double progress_fraction(double position, const std::optional<AxisRange>& range) {
    if (!range || std::abs(range->second - range->first) < shortest_range)
        return 0.0;
    const double f = (position - range->first) / (range->second - range->first);
    // Clamping would let a NaN through to the layout, so a result that is not finite counts as the
    // start.
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

// The reverse of `progress_fraction`: on a track that starts at x 100 and is 200 wide, a pointer
// at 150 gives 0.25, which in a range from 10 to 30 is 15. A pointer beyond either end gives that
// end's value.
std::optional<double> seek_position(float x, float track_x, float track_width,
                                    const std::optional<AxisRange>& range) {
    if (!std::isfinite(track_width) || track_width <= 0.0F || !range ||
        std::abs(range->second - range->first) < shortest_range)
        return std::nullopt;
    const double f = std::clamp(static_cast<double>(x - track_x) / track_width, 0.0, 1.0);
    return range->first + (range->second - range->first) * f;
}

// Mute is tested first, so a muted volume of 0.9 still shows as off. Otherwise 0.1 itself counts
// as low and 0.8 itself as high.
const char* volume_icon(bool muted, float volume) {
    if (muted)
        return "figma-volume-off";
    if (volume < 0.1F)
        return "figma-volume";
    if (volume < 0.8F)
        return "orsolt-volume-low";
    return "orsolt-volume-high";
}

std::string speed_text(float speed) {
    return fmt::format("{:.2f}x", speed);
}

// The strip of a tile from the bar's top to the inset below the bar, over the tile's full width;
// the bar's own x and width play no part. A tile from 100 to 400 and a bar at 340, 54 high with an
// inset of 6, give a strip from 340 to 400.
std::optional<OverlayRect> shade_band(OverlayRect tile, OverlayRect bar, float inset, float scale) {
    const float top = std::max(bar.y, tile.y);
    const float tile_bottom = tile.y + tile.height;
    float bottom = std::min(bar.y + bar.height + inset, tile_bottom);
    // Rounding up to a whole device pixel keeps the last row from being shaded in part. At scale
    // 1.5 a bottom of 399.5 is 599.25 device pixels, which becomes 600 and so 400, and the tile's
    // own bottom still caps it.
    if (scale > 0.0F && std::isfinite(scale))
        bottom = std::min(std::ceil(bottom * scale) / scale, tile_bottom);
    // A tile wholly above or below the bar ends here. The negated comparisons also catch a NaN,
    // which would slip past a plain `<=`.
    if (!(bottom > top) || !(tile.width > 0.0F))
        return std::nullopt;
    return OverlayRect{tile.x, top, tile.width, bottom - top};
}

// Holds the bar's rectangle by shared pointer and reads it only when painting, because this
// element is built before the bar is laid out. A width of 0, as before the first layout, paints
// nothing.
kui::AnyElement tile_shade(std::shared_ptr<const OverlayRect> bar, float opacity, float inset) {
    auto shade = kui::canvas(nullptr, [bar = std::move(bar), opacity, inset](
                                          kui::Bounds b, kui::Window& window, kui::App&) {
        if (!bar || !(bar->width > 0.0F))
            return;
        const auto band = shade_band({b.origin.x, b.origin.y, b.size.width, b.size.height}, *bar,
                                     inset, window.scale_factor());
        if (!band)
            return;
        // The shade fades together with the bar: at an opacity of 0.5 the colour gets 0.9 * 0.5 =
        // 0.45.
        window.paint_quad(kui::QuadPrimitive{
            .bounds = {{band->x, band->y}, {band->width, band->height}},
            .radii = {},
            .background =
                design::design_color("app").opacity(std::clamp(shade_alpha * opacity, 0.0F, 1.0F)),
            .border_color = {},
            .border_widths = {}});
    });
    shade.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(shade));
}

}  // namespace kelvanor::desk
