/*
 * Draws the selected laps on a map and handles the pointer over it. A render builds a new frame
 * from the selection and the cursor, lets later steps add the track, channel pieces, offsets and
 * best sectors, and hands that frame to one canvas per panel. Points are stored in one local
 * plane, set by the first lap that has a position, so the steps that need the plane run after the
 * laps are built. Paths, pieces and placed tracks are cached between frames, and pointers and
 * versions tell when they are stale. Pointer handlers hold the view weakly and work on its latest
 * frame.
 */
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <tuple>

#include <utility>
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/library_redraw.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/track_editor/compass_badge.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/track_editor/satellite_map_imagery.hpp"
#include "kelvanor-desk/widgets/track_map/car_marker.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_best_sectors.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_channel_runs.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_legend.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_painting.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_path_cache.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_screen_cache.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_sector_tooltip.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_value_range.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "widgets/selection_channel_owner.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
using application::records::widgets::TrackMapChannelLayout;
using application::records::widgets::TrackMapColorMode;

const CursorState& cursor_state(const kui::App& app) {
    return app.global<CursorEntity>().entity.read(app);
}

const SelectedLaps& selection(const kui::App& app) {
    return app.global<SelectedLapsEntity>().entity.read(app);
}

// Where the lap reaches position `x` of the cursor's axis.
std::optional<double> axis_position_in(const TrackMapLap& lap, CursorAxis axis, double x) {
    // The lap's offset shifts it along the shared axis, so it is taken off again to get back to
    // the lap's own position: with the cursor at 100 and an offset of 5, the lap is looked up at
    // 95.
    return lap.view->position_at(lap_axis_of(axis), x - lap.axis_offset);
}

// Where in the lap the cursor stands: at the lap time the cursor jumped to in this very lap,
// which a place on the axis may not tell apart (a car standing still passes one distance for a
// while), else where the lap reaches the cursor's axis position.
std::optional<double> cursor_position_in(const TrackMapLap& lap, const CursorState& cursor) {
    if (cursor.anchor && cursor.anchor->lap == lap.lap.identity)
        return lap.view->position_at(telemetry::LapAxis::Time, cursor.anchor->value);
    // An anchor set in another lap says nothing about this one, so such laps fall back to the
    // shared axis value.
    return axis_position_in(lap, cursor.axis, cursor.value);
}

// Where the lap's car is at lap position `position`, with its marker's angle.
std::optional<std::pair<Vec2, double>> car_at(const TrackMapLap& lap,
                                              std::optional<double> position,
                                              const telemetry::LocalFrame& plane,
                                              GpsSensorOffset sensor, bool nested) {
    if (!position)
        return std::nullopt;
    // A nested lap's car runs along the line its path lies on: without one it has no place.
    if (nested) {
        if (!lap.line)
            return std::nullopt;
        // The lap position is turned into a distance along the track first, because the line is
        // measured that way. The marker's angle then comes from the line and not from the lap's
        // own heading, and the sensor offset plays no part.
        const auto distance = lap.view->track_distance_at(*position);
        const auto along = distance ? interpolate_path_point(*lap.line, *distance) : std::nullopt;
        if (!along)
            return std::nullopt;
        return std::pair{along->at, along->angle};
    }
    // The sensor offset is the one build_frame also gave to path_of, so the marker and the lap's
    // path are shifted alike.
    const auto point = lap_point_at(*lap.view, *position, plane, sensor);
    if (!point)
        return std::nullopt;
    return std::pair{*point, marker_angle(lap.view->heading_at(*position))};
}

void mix_into(std::uint64_t& key, std::uint64_t value) {
    // The shifted running key makes the result depend on the order of the calls, so 1 then 0 gives
    // another key than 0 then 1. The added constant makes even a zero value change a zero key.
    key ^= value + 0x9E3779B97F4A7C15ULL + (key << 6) + (key >> 2);
}

std::uint64_t bits_of(float value) {
    std::uint32_t bits = 0;
    // The key is made from the bit pattern, not from the numeric value: a NaN with the same bits
    // gives the same key, while 0.0 and -0.0 give different ones and at worst cause a needless
    // rebuild.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cached paths stand for the laps' data revisions (through their path objects), colours and
// channel pieces.
std::uint64_t paths_key(const TrackMapFrame& frame, std::uint64_t trace_version) {
    std::uint64_t key = trace_version;
    const TrackMapViewport& v = frame.viewport;
    // The flags go in before the optional centre, so that a viewport without a centre also leaves
    // its mark on the key.
    mix_into(key, v.fit_to_track ? 1 : 0);
    mix_into(key, v.fit_centre ? 1 : 0);
    if (v.fit_centre) {
        mix_into(key, bits_of(v.fit_centre->x));
        mix_into(key, bits_of(v.fit_centre->y));
    }
    mix_into(key, bits_of(v.rotation));
    for (const float part : {v.a, v.b, v.c, v.d, v.tx, v.ty})
        mix_into(key, bits_of(part));
    for (const TrackMapLap& lap : frame.laps) {
        mix_into(key, lap.lap.identity);
        // The address can stand for the content because a path is not edited once built: path_of
        // and path_along put a new object in its place. The pieces below work the same way.
        mix_into(key, reinterpret_cast<std::uintptr_t>(lap.path.get()));
        for (const float channel : {lap.colour.h, lap.colour.s, lap.colour.l, lap.colour.a})
            mix_into(key, bits_of(channel));
        mix_into(key, reinterpret_cast<std::uintptr_t>(lap.pieces.get()));
    }
    mix_into(key, reinterpret_cast<std::uintptr_t>(frame.sector_pieces.get()));
    // Shifted by one so that hovering sector 0 gives 1 and differs from hovering nothing, which
    // gives 0.
    mix_into(key, frame.hovered_sector ? *frame.hovered_sector + 1 : 0);
    for (const kui::Hsla& colour : frame.sector_colours)
        for (const float channel : {colour.h, colour.s, colour.l, colour.a})
            mix_into(key, bits_of(channel));
    return key;
}

// The map turns with the track's own display rotation unless it is kept north up.
float map_rotation(const PersistedTrackMapWidget& saved, const kui::App& app) {
    if (saved.orientation != application::records::widgets::TrackMapOrientation::track)
        return 0.0F;
    const auto* track = app.try_global<GlobalTrack>();
    if (!track || !track->track || !track->track->track)
        return 0.0F;
    const double degrees = track->track->track->rotation();
    // A rotation that is not finite counts as north up. Render compares this result with the
    // viewport's rotation, and a NaN, which equals nothing, would fit the map again at each frame.
    return std::isfinite(degrees) ? static_cast<float>(degrees) : 0.0F;
}

bool usable_scale(ValueRange range, bool logarithmic) {
    const double span =
        logarithmic ? std::log(range.second) - std::log(range.first) : range.second - range.first;
    return std::isfinite(span) && span > 0.0;
}

// The laps the layout colours by the channel: the highlighted lap, the reference lap, or every
// lap for the nested and the per-lap layouts.
bool colours_lap(TrackMapChannelLayout layout, const traces::TraceLap& lap,
                 const std::optional<LapHandle>& highlighted,
                 const std::optional<traces::TraceLap>& reference) {
    // Without a highlighted or a reference lap, the layout named after it colours nothing, and
    // build_frame then paints no lap in channel mode.
    switch (layout) {
        case TrackMapChannelLayout::highlighted:
            return highlighted && highlighted->id() == lap.identity;
        case TrackMapChannelLayout::reference:
            return reference && reference->identity == lap.identity;
        case TrackMapChannelLayout::nested:
        case TrackMapChannelLayout::multiple:
            break;
    }
    return true;
}

bool same_number(double a, double b) {
    // Plain comparison calls NaN different from itself, so a saved limit that is NaN would look
    // like a change each time the form is set and would throw the caches away.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Whether two saved forms colour the laps alike: the same colour mode, layout, scale and line
// width, which the laps' channel pieces and screen geometry are made for.
bool same_colouring(const PersistedTrackMapWidget& a, const PersistedTrackMapWidget& b) {
    // The palette is left out on purpose: the cached pieces are stored with their range, and a
    // palette that alters the range is caught by the range check in add_channel_pieces.
    return a.color_mode == b.color_mode && a.channel_layout == b.channel_layout &&
           a.logarithmic == b.logarithmic && same_number(a.value_min, b.value_min) &&
           same_number(a.value_max, b.value_max) && a.value_min_auto == b.value_min_auto &&
           a.value_max_auto == b.value_max_auto && a.value_auto == b.value_auto &&
           same_number(a.channel_line_width, b.channel_line_width);
}

// Row and column count from zero while rows and columns are totals, so the last row is the one
// where row + 1 equals rows.
struct GridCell {
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t rows = 1;
    std::size_t columns = 1;
};

// The frame of a one-lap panel in its lap's colour. Its outer corners follow the widget's own
// rounded corners: the bottom left of the last row, and the bottom right of a full last row
// unless the legend lies beyond it.
kui::AnyElement lap_frame(kui::Hsla colour, GridCell cell, bool legend_shown, float rem) {
    // Sizes are scaled from a root size of 14 pixels: there the border is 2 pixels wide, and at 28
    // pixels it is 4.
    const float unit = rem / 14.0F;
    auto frame =
        kui::div().absolute().inset(kui::px(0)).border(kui::px(2.0F * unit)).border_color(colour);
    const bool last_row = cell.row + 1 == cell.rows;
    if (last_row && cell.column == 0)
        frame.rounded_bl(kui::px(0.5F * rem));
    // With three panels in a grid of two by two, the last panel sits in column 0 of row 1, so it
    // gets the left corner but not the right one.
    if (last_row && cell.column + 1 == cell.columns && !legend_shown)
        frame.rounded_br(kui::px(0.5F * rem));
    return kui::into_any(std::move(frame));
}

// Used for releases over the map and outside it, so that a drag which has left the element ends as
// well. No redraw is asked for, since letting go does not move the map.
kui::MouseHandler<kui::MouseUpEvent> end_right_drag(kui::WeakEntity<TrackMapView> weak) {
    return [weak](const kui::MouseUpEvent&, kui::Window&, kui::App& a) {
        (void)a.update(weak, [](TrackMapView& view, auto&) { view.on_right_release(); });
    };
}

}  // namespace

void add_viewport_listeners(kui::Div& element, const kui::WeakEntity<TrackMapView>& weak) {
    // A right drag begun on the map pans it wherever the pointer goes and ends wherever the
    // button is released.
    element
        .on_window_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window&, kui::App& a) {
            // The move listener covers the whole window, so moves without the right button held,
            // and those reported as the pointer leaves the window, are dropped before they reach
            // the view.
            if (event.pressed_button != kui::MouseButton::right || event.left_window())
                return;
            (void)a.update(weak, [&](TrackMapView& view, kui::Context<TrackMapView>& vcx) {
                // The view reports whether the drag moved anything, and a redraw is asked for only
                // then. The middle button, pinch and scroll handlers follow the same rule.
                if (view.on_right_drag(event.position))
                    vcx.notify();
            });
        })
        .on_mouse_down(kui::MouseButton::right,
                       [weak](const kui::MouseDownEvent& event, kui::Window&, kui::App& a) {
                           (void)a.update(weak, [&](TrackMapView& view, auto&) {
                               view.start_right_drag(event.position);
                           });
                       })
        .on_mouse_up(kui::MouseButton::right, end_right_drag(weak))
        .on_mouse_up_out(kui::MouseButton::right, end_right_drag(weak))
        .on_mouse_down(kui::MouseButton::middle,
                       [weak](const kui::MouseDownEvent&, kui::Window&, kui::App& a) {
                           (void)a.update(weak,
                                          [&](TrackMapView& view, kui::Context<TrackMapView>& vcx) {
                                              if (view.refit())
                                                  vcx.notify();
                                          });
                       })
        .on_pinch([weak](const kui::PinchEvent& event, kui::Window&, kui::App& a) {
            (void)a.update(weak, [&](TrackMapView& view, kui::Context<TrackMapView>& vcx) {
                if (view.pinch(event.delta, event.position))
                    vcx.notify();
            });
        })
        .on_scroll_wheel([weak](const kui::ScrollWheelEvent& event, kui::Window& w, kui::App& a) {
            (void)a.update(weak, [&](TrackMapView& view, kui::Context<TrackMapView>& view_cx) {
                if (view.scroll(event, w.line_height()))
                    view_cx.notify();
            });  // a released map takes no scroll
        });
}

std::optional<kui::Hsla> TrackMapView::frame_accent() const {
    // These two layouts match a lap by its identity, so a single colour can stand for the whole
    // map. The other layouts may paint several laps and therefore have no accent.
    const bool one_lap_layout = saved_.channel_layout == TrackMapChannelLayout::highlighted ||
                                saved_.channel_layout == TrackMapChannelLayout::reference;
    if (saved_.color_mode != TrackMapColorMode::channel || !one_lap_layout)
        return std::nullopt;
    // The search runs over the laps of the latest frame, so the accent is empty until the
    // highlighted or reference lap has been built into one.
    for (const TrackMapLap& lap : frame_->laps)
        if (lap.painted)
            return lap.colour;
    return std::nullopt;
}

PanelGrid panel_grid(std::size_t panels) {
    // Zero panels count as one, so the grid has at least one cell to lay out.
    const std::size_t n = std::max<std::size_t>(panels, 1);
    const std::size_t columns = n == 1 ? 1 : (n <= 4 ? 2 : 3);
    // Columns come first, then the rows rounded up. Two panels give 2 columns and 1 row, three
    // give 2 and 2, five give 3 and (5 + 2) / 3 = 2, and seven give 3 and 3.
    return {columns, (n + columns - 1) / columns};
}

// Records the track and the rotation before the first render, which would otherwise take both for
// a change and fit the map again. The saved form must already be in place, because its orientation
// decides the rotation.
void TrackMapView::start_on_current_track(const kui::App& app) {
    seen_track_ = current_track_handle(app);
    viewport_.rotation = map_rotation(saved_, app);
}

kui::Entity<TrackMapView> TrackMapView::create(kui::App& app,
                                               const PersistedTrackMapWidget& saved) {
    auto entity = app.new_entity<TrackMapView>([&](kui::Context<TrackMapView>& cx) {
        TrackMapView view;
        view.saved_ = saved;
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        view.satellite_layer_ = make_satellite_layer(app);
        view.start_on_current_track(app);
        // Comes after the layer is made, since whether there is a layer decides if imagery can be
        // on at all. The trace that is rebuilt next needs the environment set above.
        view.saved_.satellite_visible = view.saved_.satellite_visible && view.satellite_layer_;
        view.rebuild_trace(app);
        view.subscriptions_ = observe_laps(cx);
        redraw_on_library_change(view.subscriptions_, cx);
        release_caches_on_close(cx);
        return view;
    });
    // The script reload lane reaches the map's math channel as it reaches a plot's.
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

// Takes what the next frame replaces out of the view and keeps it alive in the returned value, so
// that render can free it in the background once the new frame is complete. The old frame is
// shared out each time, but the pieces and the screen cache leave the view only when they are
// marked outdated.
TrackMapView::RetiredDrawing TrackMapView::retire_drawing() {
    RetiredDrawing retired{.frame = frame_, .pieces = {}, .screen = nullptr};
    // Reading the flag also clears it, so one change empties the caches once.
    if (std::exchange(caches_outdated_, false)) {
        retired.pieces = std::exchange(pieces_, {});
        retired.screen = std::exchange(screen_, nullptr);
    }
    return retired;
}

void TrackMapView::release_caches_on_close(kui::Context<TrackMapView>& cx) {
    // Hands the view's large members over in one tuple. The frame is swapped for an empty one and
    // not for null, because methods such as frame_accent read through it without a check.
    release_caches_in_background(cx, [](TrackMapView& v) {
        return std::make_tuple(std::exchange(v.pieces_, {}), std::exchange(v.paths_, {}),
                               std::move(v.screen_), std::move(v.sector_pieces_),
                               std::exchange(v.placed_tracks_, {}),
                               std::exchange(v.outline_track_, nullptr),
                               std::exchange(v.frame_, std::make_shared<TrackMapFrame>()));
    });
}

// Does the work of create for a map whose environment and channel trace were prepared beforehand.
// If the saved form does not draw a channel, or no trace was handed in, the trace is built here as
// create does it.
kui::Entity<TrackMapView> TrackMapView::create_built(
    kui::App& app, const PersistedTrackMapWidget& saved,
    std::shared_ptr<traces::AppTraceEnvironment> environment,
    std::optional<traces::ChannelTrace> channel) {
    auto entity = app.new_entity<TrackMapView>([&](kui::Context<TrackMapView>& cx) {
        TrackMapView view;
        view.saved_ = saved;
        view.environment_ = std::move(environment);
        view.satellite_layer_ = make_satellite_layer(app);
        view.start_on_current_track(app);
        view.saved_.satellite_visible = view.saved_.satellite_visible && view.satellite_layer_;
        // The built trace becomes the live one; the empty trace it displaces holds nothing.
        if (channel && saved.color_mode == TrackMapColorMode::channel && saved.channel &&
            saved.channel->channel)
            (void)widgets::install_prepared_trace(view.channel_trace_, std::move(*channel),
                                                  *saved.channel, app, *view.environment_);
        else
            view.rebuild_trace(app);
        view.subscriptions_ = observe_laps(cx);
        redraw_on_library_change(view.subscriptions_, cx);
        release_caches_on_close(cx);
        return view;
    });
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

bool TrackMapView::visit_listed_trace(std::size_t index,
                                      const std::function<void(traces::ChannelTrace&)>& visit,
                                      kui::Context<TrackMapView>& cx) {
    // The visitor may give the trace another channel, so the callback copies that channel into the
    // saved form and reports the form to its listener. A trace left without a channel does not
    // clear the saved one.
    return visit_single_trace(channel_trace_, index, visit, [&](traces::ChannelTrace& trace) {
        if (saved_.channel && trace.channel())
            saved_.channel->channel = trace.channel();
        cx.notify();
        if (on_saved_change_)
            on_saved_change_(saved_, cx.app());
    });
}

std::optional<kui::AnyElement> TrackMapView::imagery_attribution(kui::Window& window) const {
    if (!saved_.satellite_visible || !satellite_layer_)
        return std::nullopt;
    const auto text = imagery_attribution_text(*satellite_layer_);
    if (!text)
        return std::nullopt;
    const float unit = window.rem_size() / 14.0F;
    // The chip keeps clear of the compass in the corner of a turned map.
    const bool compass = std::isfinite(viewport_.rotation) && viewport_.rotation != 0.0F;
    kui::Hsla fill = design::design_color("floating");
    fill.a = orsolt::ui::design_opacity_clamped("satellite_header");
    // The chip stays one caption line high over the map, whatever it says: a long source or
    // failure is cut short rather than growing the chip up over the laps.
    auto chip = kui::div();
    design::apply_type_spec(std::move(chip), design::TypeRole::Caption);
    // A flex child does not normally shrink below the width of its text; a minimum of zero lets a
    // narrow map cut the line with an ellipsis.
    chip.min_w(kui::px(0))
        .px(kui::px(4.0F * unit))
        .py(kui::px(2.0F * unit))
        .rounded(kui::px(4.0F * unit))
        .bg(fill)
        .text_color(design::design_color("support"))
        .whitespace_nowrap()
        .text_ellipsis()
        .overflow_hidden()
        .child(kui::text(kui::SharedString(*text)));
    // The row spans the map's full width, so its padding limits the chip: at a root size of 14
    // pixels the right side keeps 6 pixels, or 32 when the compass is shown.
    return kui::into_any(kui::div()
                             .absolute()
                             .left(kui::px(0))
                             .right(kui::px(0))
                             .bottom(kui::px(0))
                             .flex()
                             .flex_row()
                             .p(kui::px(6.0F * unit))
                             .pr(kui::px((compass ? 32.0F : 6.0F) * unit))
                             .child(std::move(chip)));
}

std::optional<std::string> imagery_attribution_text(const SatelliteLayer& layer) {
    if (layer.has_imagery())
        return layer.copyright().value_or(default_imagery_attribution);
    if (const auto& error = layer.last_error())
        return *error;
    return std::nullopt;
}

bool TrackMapView::shows_imagery(const kui::App& app) const {
    const auto* track = app.try_global<GlobalTrack>();
    // The track is asked for as well as the layer. Render also waits for the local plane, whose
    // origin ties the imagery to the laps.
    return saved_.satellite_visible && satellite_layer_ && track && track->track;
}

// Takes over a new saved form and works out what it makes stale. The comparisons read the old
// form, so they must stay above the assignment to saved_. The replaced trace is not built here: it
// is dropped, and the next render builds it.
void TrackMapView::set_saved(const PersistedTrackMapWidget& saved) {
    const auto channel_of = [](const PersistedTrackMapWidget& map) {
        // A map without a channel entry and one whose entry has no channel set compare as equal,
        // so going from one to the other is not by itself a new channel.
        return map.channel ? map.channel->channel : std::nullopt;
    };
    // The trace draws the channel in its display unit and smoothing: a change of either is a
    // new trace, as another channel is.
    const auto drawn_as = [](const PersistedTrackMapWidget& map) {
        using Look = std::pair<double, std::optional<telemetry::ConcreteUnit>>;
        return map.channel ? Look(map.channel->smoothness, map.channel->display_unit_override)
                           : Look();
    };
    const bool trace_changed = saved.color_mode != saved_.color_mode ||
                               channel_of(saved) != channel_of(saved_) ||
                               drawn_as(saved) != drawn_as(saved_);
    // Turning "follow car" on brings the car into the middle at once; so does another layout
    // (which decides the lap followed) or another orientation while following.
    if (saved.following_car &&
        (!saved_.following_car || saved.channel_layout != saved_.channel_layout ||
         saved.orientation != saved_.orientation))
        recentre_requested_ = true;
    // Adds to a mark that may already be set: two changes can arrive before the next render, and
    // the second must not undo the first. The caches stay in place until retire_drawing takes
    // them.
    caches_outdated_ = caches_outdated_ || trace_changed || !same_colouring(saved, saved_);
    saved_ = saved;
    // Without a maps service there is no imagery to draw, whatever the saved form asks.
    saved_.satellite_visible = saved_.satellite_visible && satellite_layer_;
    // The pieces and ranges cut from the trace go with it: a new trace may repeat its versions.
    if (trace_changed) {
        channel_trace_.reset();
        lap_ranges_.reset();
    }
}

// Swaps in a trace that was prepared outside the view. The caller gets back the trace that is not
// in use: the displaced one, or the prepared one itself when it does not fit this map.
traces::ChannelTrace TrackMapView::install_channel_trace(const PersistedTrackMapWidget& saved,
                                                         traces::ChannelTrace prepared,
                                                         kui::Context<TrackMapView>& cx) {
    cx.notify();
    const bool draws_channel = saved.color_mode == TrackMapColorMode::channel && saved.channel &&
                               saved.channel->channel && saved.color_mode == saved_.color_mode;
    // The environments are compared by address, because a trace goes on using the one it was made
    // with and must not mix with laps read through another.
    if (!draws_channel || &prepared.environment() != environment_.get()) {
        // The channel trace is built again from the saved form at the next frame.
        saved_ = saved;
        channel_trace_.reset();
        return prepared;
    }
    saved_ = saved;
    // The pieces and ranges were cut from the displaced trace, whose version counter the new
    // one may well repeat: they go with it.
    caches_outdated_ = true;
    lap_ranges_.reset();
    return widgets::install_prepared_trace(channel_trace_, std::move(prepared), *saved.channel,
                                           cx.app(), *environment_);
}

// Before a trace has been built, the id comes from the saved channel, so the map can be matched to
// its channel in that state too.
std::optional<std::array<std::uint8_t, 16>> TrackMapView::trace_identity() const {
    if (channel_trace_)
        return channel_trace_->id();
    if (saved_.channel)
        return saved_.channel->id.bytes;
    return std::nullopt;
}

void TrackMapView::rebuild_trace(kui::App& app) {
    // The old trace goes first, so that a map which has left channel mode or lost its channel ends
    // up without one. Render calls this at each frame while there is no trace, and the early
    // return keeps that cheap.
    channel_trace_.reset();
    if (saved_.color_mode != TrackMapColorMode::channel || !saved_.channel ||
        !saved_.channel->channel)
        return;
    channel_trace_.emplace(trace_record(*saved_.channel), true, app, *environment_);
}

// Gives the shift from the GPS sensor that paths and markers are drawn with. Nested laps get none,
// because they are laid out along the track's line and not where the sensor recorded them.
GpsSensorOffset TrackMapView::sensor_offset(const kui::App& app) const {
    if (saved_.color_mode == TrackMapColorMode::channel &&
        saved_.channel_layout == TrackMapChannelLayout::nested)
        return {};
    const auto* settings = app.try_global<AppSettingsEntity>();
    if (!settings)
        return {};
    const SatelliteViewSettings& vehicle = settings->entity.read(app).satellite_view;
    const GpsSensorOffset sensor{vehicle.gps_sensor_offset_x_m, vehicle.gps_sensor_offset_y_m};
    // An offset that moves nothing becomes the default one, so path_of sees equal values and keeps
    // its cached path.
    return sensor.moves() ? sensor : GpsSensorOffset{};
}

// Returns the lap's path in the shared plane, remade when the lap's data revision or the sensor
// offset has changed. Null means that no plane could be set yet because this lap has no position
// at its start; the next lap then gets to try.
std::shared_ptr<const LapPath> TrackMapView::path_of(const traces::TraceLap& lap,
                                                     const traces::LapData& data,
                                                     GpsSensorOffset sensor,
                                                     TrackMapPathCache& shared) {
    if (!plane_) {
        // The plane is centred where the first lap drawn starts; every later lap shares it.
        const telemetry::SamplePositions samples = data.view->all_sample_positions();
        const auto origin = data.view->geo_position_at(samples.empty() ? 0.0 : samples.at(0));
        if (!origin)
            return nullptr;
        plane_ = telemetry::LocalFrame::around(*origin);
    }
    // The entry is made on first use and also holds the extent, which build_frame reads right
    // after this call.
    CachedPath& cached = paths_[lap.identity];
    if (!cached.path || cached.revision != data.revision || cached.sensor != sensor) {
        SharedLapPath made = shared.path(lap.identity, data.revision, *plane_, *data.view, sensor);
        cached.path = std::move(made.path);
        cached.revision = data.revision;
        cached.sensor = sensor;
        cached.extent = made.extent;
        // The nested form was computed from the old path, so it is dropped here and path_along
        // makes it again.
        cached.along.reset();
    }
    return cached.path;
}

// Gives the lap's nested form, cached beside its plain path. It reads that plain path through the
// pointer, so path_of must have succeeded for the lap first.
const TrackMapView::CachedPath& TrackMapView::path_along(
    std::uint64_t lap, const telemetry::LapView& view,
    const std::shared_ptr<const TrackOnPlane>& line) {
    CachedPath& cached = paths_[lap];
    // Lines are compared by pointer, which works because placed_track returns the same object for
    // a track while it is cached. The line may be null, and the result is cached in that case too.
    if (!cached.along || cached.along_line != line) {
        auto along =
            std::make_shared<const LapPath>(along_track_path(*cached.path, view, line.get()));
        // Adding points to an extent widens it, so it starts empty here; otherwise the bounds of
        // the earlier line would stay in it.
        cached.along_extent = MapExtent{};
        cached.along_extent.add(*along);
        cached.along = std::move(along);
        cached.along_line = line;
    }
    return cached;
}

// Collects the selected laps with their paths, colours and cars into a new frame. A new object is
// made each time because canvases and click handlers share frames by pointer and may still hold
// the last one.
std::shared_ptr<TrackMapFrame> TrackMapView::build_frame(kui::App& app) {
    auto frame = std::make_shared<TrackMapFrame>();
    const SelectedLaps& laps = selection(app);
    const CursorState& cursor = cursor_state(app);
    const std::vector<traces::TraceLap> selected = environment_->selected_laps();
    // Paths and pieces of laps no longer selected are let go.
    const auto unselected = [&](const auto& entry) {
        return std::none_of(selected.begin(), selected.end(), [&](const traces::TraceLap& lap) {
            return lap.identity == entry.first;
        });
    };
    std::erase_if(paths_, unselected);
    std::erase_if(pieces_, unselected);
    // Empty on the first frame and after retire_drawing has taken the old cache away.
    if (!screen_)
        screen_ = std::make_shared<TrackMapScreenCache>();
    std::vector<std::uint64_t> kept;
    kept.reserve(selected.size());
    for (const traces::TraceLap& lap : selected)
        kept.push_back(lap.identity);
    // The screen cache follows the same rule as the two maps above and lets go of laps that have
    // left the selection.
    screen_->keep_only(kept);
    frame->screen = screen_;
    const bool channel_mode = saved_.color_mode == TrackMapColorMode::channel;
    const auto highlighted = highlighted_lap(laps);
    const auto reference = environment_->reference_lap();
    const GpsSensorOffset sensor = sensor_offset(app);
    const bool nested = channel_mode && saved_.channel_layout == TrackMapChannelLayout::nested;
    for (const traces::TraceLap& lap : selected) {
        const auto data = environment_->read_lap(lap);
        const SelectedLapEntry* entry = laps.find(lap.identity);
        // Laps that cannot be read are left out, so an index into the frame's laps need not match
        // one into the selection. The later steps find laps by identity and then keep the index
        // within the frame.
        if (!data || !data->view || !entry)
            continue;
        auto path = path_of(lap, *data, sensor, TrackMapPathCache::of(app));
        if (!path)
            continue;
        MapExtent extent = paths_[lap.identity].extent;
        // Nested laps lie side by side along their track's line; a lap whose track has none has
        // no point to lie at, yet keeps its place among the nested laps.
        auto line = nested ? placed_track(data->view->track()) : nullptr;
        if (nested) {
            // The line was placed with the plane that path_of set just above, and the plain path
            // it cached is the input here. Doing this earlier would leave the first nested lap
            // without a line.
            const CachedPath& placed = path_along(lap.identity, *data->view, line);
            path = placed.along;
            extent = placed.along_extent;
        }
        TrackMapLap drawn{.lap = lap,
                          .view = data->view,
                          .path = std::move(path),
                          .colour = trace_color(laps, entry->lap, true),
                          .axis_offset = environment_->alignment(lap).on(lap_axis_of(cursor.axis)),
                          .car = std::nullopt,
                          .hover_car = std::nullopt,
                          .car_angle = 0.0,
                          .hover_angle = 0.0,
                          .pieces = {},
                          .painted = true,
                          .offset = std::nullopt,
                          .line = std::move(line)};
        // In channel mode only the laps the layout colours are drawn, and so only their cars.
        drawn.painted =
            !channel_mode || colours_lap(saved_.channel_layout, lap, highlighted, reference);
        // A lap that is not painted stays in the frame without a car, so it still counts for the
        // extent and keeps its index.
        if (drawn.painted) {
            if (const auto car =
                    car_at(drawn, cursor_position_in(drawn, cursor), *plane_, sensor, nested))
                std::tie(drawn.car, drawn.car_angle) = *car;
            // The hovered place is a value on the axis without an anchor, so it is looked up by
            // axis alone, unlike the cursor's own car above.
            if (cursor.hover)
                if (const auto car =
                        car_at(drawn, axis_position_in(drawn, cursor.axis, cursor.hover->value),
                               *plane_, sensor, nested))
                    std::tie(drawn.hover_car, drawn.hover_angle) = *car;
        }
        // Laps that are not painted widen the extent too, so highlighting another lap does not
        // change the area the map fits.
        frame->extent.add(extent);
        frame->laps.push_back(std::move(drawn));
    }
    // Turns the environment's drawing order into indices of the frame's laps. A lap skipped above
    // has no match and drops out, so the list can be shorter than the drawing order.
    for (const traces::TraceLap& lap : environment_->drawing_order())
        for (std::size_t i = 0; i < frame->laps.size(); ++i)
            if (frame->laps[i].lap == lap)
                frame->paint_order.push_back(i);
    return frame;
}

// Cuts the lap paths into coloured pieces by channel value and sets the range shown in the legend.
// It works in two cached stages: the laps' value ranges under one key, then the pieces of each
// painted lap.
void TrackMapView::add_channel_pieces(TrackMapFrame& frame, const kui::App& app) {
    std::vector<TrackMapLap>& laps = frame.laps;
    if (!channel_trace_) {
        // A map not yet given a channel colours nothing, but its legend shows the range a
        // channel would start from.
        if (saved_.color_mode == TrackMapColorMode::channel)
            frame.value_range = track_map_value_range(saved_, {});
        return;
    }
    traces::ChannelTrace& trace = *channel_trace_;
    // Must come before the version is read below, since both caches use that version to tell
    // whether the trace has changed.
    trace.refresh_unless_gated();
    // The trace's copy of a library script that no longer loads would colour the paths as the
    // file did before: they stay grey, without a range, until it loads again.
    if (library_script_failure(trace.channel(), app))
        return;
    const auto reference = environment_->reference_lap();
    // In these two layouts the reference lap is still coloured, but its values do not stretch the
    // automatic range. If the other laps span 10 to 20 and the reference reaches 30, the range
    // stays 10 to 20.
    const bool skip_reference = saved_.channel_layout == TrackMapChannelLayout::nested ||
                                saved_.channel_layout == TrackMapChannelLayout::multiple;
    // The laps' own ranges are summed up from their series: asked again only when the trace or
    // the laps changed, not for a frame that only moves the cursor.
    std::uint64_t ranges_key = trace.version();
    mix_into(ranges_key, saved_.logarithmic ? 1 : 0);
    for (const TrackMapLap& lap : laps)
        if (!(skip_reference && reference && *reference == lap.lap))
            mix_into(ranges_key, lap.lap.identity);
    // Saved limits and the palette are missing from the key because they are applied to the cached
    // ranges afterwards, at each frame. Changing a limit therefore does not sum up the series
    // again.
    if (!lap_ranges_ || lap_ranges_->first != ranges_key) {
        std::vector<ValueRange> ranges;
        for (const TrackMapLap& lap : laps) {
            if (skip_reference && reference && *reference == lap.lap)
                continue;
            if (const auto range = trace.lap_y_range(lap.lap, saved_.logarithmic))
                ranges.push_back(*range);
        }
        lap_ranges_.emplace(ranges_key, std::move(ranges));
    }
    const ValueRange range = track_map_value_range(saved_, lap_ranges_->second);
    frame.value_range = range;
    // The range is already in the frame, so the legend can still show it while the paths stay
    // without coloured pieces.
    if (!usable_scale(range, saved_.logarithmic))
        return;
    for (TrackMapLap& lap : laps) {
        if (!lap.painted)
            continue;
        CachedPieces& cached = pieces_[lap.lap.identity];
        // Pieces are valid for one trace version, range, scale and path object. The path counts
        // because the pieces are cut from its points: a new sensor offset or a switch to the
        // nested form gives another path.
        const bool same = cached.pieces && cached.trace_version == trace.version() &&
                          cached.range == range && cached.logarithmic == saved_.logarithmic &&
                          cached.path == lap.path.get();
        if (!same) {
            const traces::LapSeries* series = trace.lap_series(lap.lap);
            // A lap without a series for the channel keeps its path but gets no pieces in this
            // frame.
            if (series == nullptr)
                continue;
            cached = {.trace_version = trace.version(),
                      .range = range,
                      .logarithmic = saved_.logarithmic,
                      .path = lap.path.get(),
                      .pieces = std::make_shared<const ChannelPieces>(
                          lap_channel_pieces(*lap.path, *series, range, saved_.logarithmic))};
        }
        lap.pieces = cached.pieces;
    }
}

// Gives each lap its lateral offset at the cursor, for maps drawn in lap colours with the
// reference option on. The values come from a trace of their own, apart from the map's channel
// trace.
void TrackMapView::add_reference_offsets(TrackMapFrame& frame, kui::App& app) {
    const auto reference = environment_->reference_lap();
    if (saved_.color_mode != TrackMapColorMode::lap_colors || !saved_.offset_to_reference ||
        !reference) {
        // The trace is released as soon as the option, the mode or the reference lap is gone, so
        // nothing is refreshed for values that are not shown.
        offset_trace_.reset();
        return;
    }
    for (std::size_t i = 0; i < frame.laps.size(); ++i)
        if (frame.laps[i].lap.identity == reference->identity)
            frame.offset_reference = i;
    // A reference lap that did not make it into the frame has no index, and without one no offsets
    // are filled in.
    if (!frame.offset_reference)
        return;
    if (!offset_trace_) {
        // This record is made up here and not taken from the saved form: it asks for a computed
        // channel, so the option works on a map that has no channel chosen.
        application::records::plot::PersistedTelemetryPlotChannel lateral;
        lateral.channel = telemetry::scripting::ComputedChannel::LateralOffset;
        offset_trace_.emplace(trace_record(lateral), true, app, *environment_);
    }
    offset_trace_->refresh_unless_gated();
    frame.offset_unit = offset_trace_->display_unit_label();
    const CursorState& cursor = cursor_state(app);
    // The cursor's value is passed together with its axis, so the offsets follow the cursor
    // whether it runs over time or distance.
    for (TrackMapLap& lap : frame.laps)
        lap.offset = offset_trace_->lap_value_at(lap.lap, cursor.value, lap_axis_of(cursor.axis));
}

// Gives the best sector comparison for the current frame of a window. Both the title and the map
// ask for it, and the kept copy makes them share one result and do the work once. It is stored
// from a const method, so the member has to be mutable.
std::shared_ptr<const BestSectorComparison> TrackMapView::frame_comparison(
    const kui::Window& window, const kui::App& app) const {
    if (saved_.color_mode != TrackMapColorMode::best_sectors)
        return nullptr;
    FrameComparison& kept = frame_comparison_;
    // Made again each frame: the selection, the laps and their sector times may all have moved.
    if (kept.window != window.handle() || kept.frame != window.frame_count()) {
        auto comparison = best_sector_comparison(best_sector_inputs(app));
        // A null result is stored as well, so a frame without a comparison does not try again on
        // the second request.
        kept = {.window = window.handle(),
                .frame = window.frame_count(),
                .comparison = comparison ? std::make_shared<const BestSectorComparison>(
                                               std::move(*comparison))
                                         : nullptr};
    }
    return kept.comparison;
}

std::optional<std::string> TrackMapView::best_sectors_title(const kui::Window& window,
                                                            const kui::App& app) const {
    // Null outside the best sectors mode, so the title needs no mode check of its own.
    const auto comparison = frame_comparison(window, app);
    if (!comparison || comparison->title.empty())
        return std::nullopt;
    return comparison->title;
}

void TrackMapView::add_best_sectors(TrackMapFrame& frame, const kui::Window& window,
                                    const kui::App& app) {
    // Set before the early return, because hover_sector goes by this flag and not by whether a
    // comparison exists.
    frame.best_sectors_mode = true;
    const telemetry::TrackHandle track = current_track_handle(app);
    if (!track || !plane_) {
        sector_track_.reset();
        sector_pieces_.reset();
        return;
    }
    // The pieces are cut again only for another track. Keeping the same object also keeps its
    // address in paths_key, so the cached sector paths stay valid from frame to frame.
    if (track != sector_track_ || !sector_pieces_) {
        sector_track_ = track;
        sector_pieces_ = std::make_shared<const std::vector<std::vector<Vec2>>>(
            track_sector_pieces(*track, *plane_));
    }
    frame.sector_pieces = sector_pieces_;
    frame.sector_bounds = track->sector_distances().value_or(std::vector<double>{});
    // The sectors count towards the extent, so the fit shows the whole lap of the track even where
    // the selected laps cover part of it.
    for (const std::vector<Vec2>& piece : *sector_pieces_)
        for (const Vec2 p : piece)
            frame.extent.add(p);
    frame.best_sectors = frame_comparison(window, app);
    const SectorColours colours = sector_design_colours();
    frame.sector_colours.reserve(sector_pieces_->size());
    // A sector without times still gets a colour, from empty times, so that sector_colours has one
    // entry per piece and the two can be read with the same index.
    for (std::size_t s = 0; s < sector_pieces_->size(); ++s) {
        std::optional<std::pair<double, double>> times;
        if (frame.best_sectors && s < frame.best_sectors->sectors.size())
            times = sector_times_of(frame.best_sectors->sectors[s]);
        frame.sector_colours.push_back(sector_comparison_color(times, colours));
        // The hovered sector reaches the frame only if this track has it: index 5 is left out on a
        // track with three sectors.
        if (hovered_sector_ == s) {
            frame.hovered_sector = s;
            frame.hovered_colour = sector_delta_color(times, colours);
        }
    }
}

void TrackMapView::add_track(TrackMapFrame& frame, const kui::App& app) {
    // Relies on build_frame having set the plane; until some lap has given one, the frame carries
    // no track.
    frame.track = placed_track(current_track_handle(app));
}

void TrackMapView::follow_track_outline(std::shared_ptr<const TrackOnPlane> track) {
    // The outline is handed on only when the placed track object or the rotation differs from last
    // time. This runs at each render, and most renders merely move the cursor.
    if (track == outline_track_ && viewport_.rotation == outline_rotation_)
        return;
    viewport_.follow_outline(track ? std::span<const Vec2>(track->points)
                                   : std::span<const Vec2>());
    outline_track_ = std::move(track);
    outline_rotation_ = viewport_.rotation;
}

std::shared_ptr<const TrackOnPlane> TrackMapView::placed_track(
    const telemetry::TrackHandle& track) {
    // Without a geometry or a plane there is nothing to place. The null is not cached, so a later
    // frame tries again.
    if (!track || !track->geometry() || !plane_)
        return nullptr;
    for (const auto& [handle, placed] : placed_tracks_)
        if (handle == track)
            return placed;
    // A map shows the laps of a track or two; older ones are let go.
    constexpr std::size_t kept_tracks = 4;
    if (placed_tracks_.size() >= kept_tracks)
        placed_tracks_.erase(placed_tracks_.begin());
    auto placed = std::make_shared<const TrackOnPlane>(track_on_plane(*track, *plane_));
    placed_tracks_.emplace_back(track, placed);
    return placed;
}

bool TrackMapView::hover_sector(std::optional<kui::Point> at, float rem_px) {
    const float reach = sector_pick_reach_px(saved_.channel_line_width, rem_px);
    // Outside the best sectors mode the answer is empty, so the next pointer move clears a hover
    // left over from that mode.
    const std::optional<std::size_t> sector =
        at && frame_->best_sectors_mode ? map_sector_at(*frame_, *at, reach) : std::nullopt;
    // The result says whether the hover changed, so moving within one sector does not draw the map
    // again.
    if (sector == hovered_sector_)
        return false;
    hovered_sector_ = sector;
    return true;
}

bool TrackMapView::scroll(const kui::ScrollWheelEvent& event, kui::Pixels line_height) {
    // The viewport has to know the painted bounds and the current fit before it can zoom around
    // the pointer. Dragging and pinching begin with the same step.
    prepare_viewport();
    return viewport_.handle_scroll(event, line_height);
}

void TrackMapView::start_right_drag(kui::Point at) {
    prepare_viewport();
    viewport_.start_right_drag(at);
}

bool TrackMapView::pinch(float magnification, kui::Point at) {
    prepare_viewport();
    return viewport_.magnify(magnification, at);
}

bool TrackMapView::refit() {
    // A map that fits the track without a centre of its own is already in the state a refit gives.
    // A fit centred on a followed car is not, so the middle button still resets that one.
    if (viewport_.fit_to_track && !viewport_.fit_centre)
        return false;
    viewport_.follow_fit();
    return true;
}

void TrackMapView::prepare_viewport() {
    // Before the first panels exist there is no transform to start from, and the viewport stays as
    // it is. The first panel stands for the others, whose contents follow the same viewport.
    if (!frame_->panels.empty())
        prepare_viewport(frame_->panels.front().transform);
}

void TrackMapView::prepare_viewport(const MapTransform& fitted) {
    const std::vector<TrackMapPanel>& panels = frame_->panels;
    if (panels.empty())
        return;
    kui::Bounds all = panels.front().bounds;
    // Finds the rectangle around the panels: two that cover 0 to 100 and 100 to 200 across give 0
    // to 200. The right and bottom edges are read before the origin moves, since they depend on
    // it.
    for (const TrackMapPanel& panel : panels) {
        const float right = std::max(all.right(), panel.bounds.right());
        const float bottom = std::max(all.bottom(), panel.bounds.bottom());
        all.origin = {std::min(all.left(), panel.bounds.left()),
                      std::min(all.top(), panel.bounds.top())};
        all.size = {right - all.origin.x, bottom - all.origin.y};
    }
    // Uses the same function as render, so the rows and columns given to the viewport match the
    // cells on screen.
    const PanelGrid grid = panel_grid(panels.size());
    viewport_.bounds = all;
    viewport_.columns = grid.columns;
    viewport_.rows = grid.rows;
    // The first zoom or pan starts from what the automatic fit showed.
    if (viewport_.fit_to_track)
        viewport_.take_fit(fitted, panels.front().bounds);
}

// Picks the lap whose car the map follows, as an index into the frame's laps. The layout decides
// first, then the live lap, then the reference lap; the result is empty if the lap chosen in the
// end is not in the frame.
std::optional<std::size_t> TrackMapView::followed_lap(const kui::App& app) const {
    const std::vector<TrackMapLap>& laps = frame_->laps;
    const auto index_of = [&](std::uint64_t identity) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < laps.size(); ++i)
            if (laps[i].lap.identity == identity)
                return i;
        return std::nullopt;
    };
    const bool channel_mode = saved_.color_mode == TrackMapColorMode::channel;
    // The highlighted layout draws the highlighted lap alone, with a channel or without one.
    if (channel_mode && saved_.channel_layout == TrackMapChannelLayout::highlighted) {
        const auto highlighted = highlighted_lap(selection(app));
        return highlighted ? index_of(highlighted->id()) : std::nullopt;
    }
    const bool channel = channel_mode && saved_.channel && saved_.channel->channel;
    // These layouts paint the laps side by side, and the first lap of the frame is followed.
    // Without a channel they go by the live and reference laps below.
    if (channel && (saved_.channel_layout == TrackMapChannelLayout::nested ||
                    saved_.channel_layout == TrackMapChannelLayout::multiple))
        return laps.empty() ? std::nullopt : std::optional<std::size_t>(0);
    // The live car first while its lap is shown, then the reference lap's.
    if (const auto* roles = app.try_global<LiveLapRoles>(); roles && roles->followed_lap)
        if (selection(app).find(*roles->followed_lap))
            if (const auto live = index_of(*roles->followed_lap))
                return live;
    const auto reference = environment_->reference_lap();
    return reference ? index_of(reference->identity) : std::nullopt;
}

// Tells render whether a request to recentre is settled. A map that follows nothing has settled it
// by having nothing to do, while missing panels or a missing car leave the request open for a
// later frame.
bool TrackMapView::centre_on_car(const kui::App& app) {
    if (!saved_.following_car)
        return true;
    if (frame_->panels.empty())
        return false;
    const auto followed = followed_lap(app);
    if (!followed || !frame_->laps[*followed].car)
        return false;
    // Until the person pans or zooms, the map keeps its automatic fit around the car.
    viewport_.centre_on(*frame_->laps[*followed].car);
    return true;
}

// Builds the frame and the elements that show it. The order of the steps matters: caches are
// retired, laps built, the viewport settled and copied, pieces added, and the key computed last.
kui::AnyElement TrackMapView::render(kui::Window& window, kui::Context<TrackMapView>& cx) {
    kui::App& app = cx.app();
    // A trace dropped by set_saved or install_channel_trace is built again here, before the steps
    // that read it.
    if (!channel_trace_)
        rebuild_trace(app);
    // The panels as last painted place the viewport that follows the car.
    std::vector<TrackMapPanel> painted = std::move(frame_->panels);
    // Has to run before build_frame, which fills the caches again. In the other order the new
    // entries would be thrown out together with the old ones.
    RetiredDrawing retired = retire_drawing();
    frame_ = build_frame(app);
    frame_->panels = std::move(painted);
    // A new turn or another current track fits the map again, whatever it was zoomed to.
    // A followed car is brought into the middle of the new fit.
    if (const float rotation = map_rotation(saved_, app); rotation != viewport_.rotation) {
        // Stored before the fit is restored and before the outline is followed below, so both work
        // with the new rotation.
        viewport_.rotation = rotation;
        viewport_.follow_fit();
        recentre_requested_ = recentre_requested_ || saved_.following_car;
    }
    if (telemetry::TrackHandle track = current_track_handle(app); track != seen_track_) {
        seen_track_ = std::move(track);
        viewport_.follow_fit();
        recentre_requested_ = recentre_requested_ || saved_.following_car;
    }
    const auto drawn = static_cast<std::size_t>(std::count_if(
        frame_->laps.begin(), frame_->laps.end(), [](const TrackMapLap& l) { return l.painted; }));
    MapPaintStyle style = map_paint_style(saved_, window.rem_size(), drawn);
    if (const auto* settings = app.try_global<AppSettingsEntity>())
        style.car_width_m = settings->entity.read(app).satellite_view.car_width_m;
    // Only a request recentres, so that a followed map can be panned and zoomed between them.
    if (recentre_requested_ && centre_on_car(app))
        recentre_requested_ = false;
    add_track(*frame_, app);
    follow_track_outline(frame_->track);
    // The frame takes a copy of the viewport, so this stays below the steps that still change it:
    // the refits, the recentring and the outline.
    frame_->viewport = viewport_;
    add_channel_pieces(*frame_, app);
    add_reference_offsets(*frame_, app);
    if (saved_.color_mode == TrackMapColorMode::best_sectors)
        add_best_sectors(*frame_, window, app);
    // Computed last, because the key covers the pieces, sector colours and viewport that the steps
    // above put into the frame.
    frame_->paths_key = paths_key(*frame_, channel_trace_ ? channel_trace_->version() : 0);
    // Only now, with every piece the new frame cuts again in place of the old one.
    drop_in_background(std::move(retired), app);

    const bool per_lap = saved_.color_mode == TrackMapColorMode::channel &&
                         saved_.channel_layout == TrackMapChannelLayout::multiple;
    // With one panel per lap and no laps the count is 0: the grid still has its one cell, but no
    // canvas goes into it.
    const std::size_t count = per_lap ? frame_->laps.size() : 1;
    // The painted panels have served the recentring above and are replaced by blank ones for the
    // new layout.
    frame_->panels.assign(count, TrackMapPanel{});
    const PanelGrid grid = panel_grid(count);
    const kui::WeakEntity<TrackMapView> weak = cx.weak_entity();
    MapUnderlay imagery;
    if (shows_imagery(app) && plane_) {
        // The layer and the plane are captured by value, so the callback does not depend on the
        // view when the canvas is painted. If imagery is off, the function stays empty.
        imagery = [layer = satellite_layer_, plane = *plane_, weak](const MapTransform& transform,
                                                                    kui::Bounds bounds,
                                                                    kui::Window& w, kui::App& a) {
            // A tile that comes in draws the map again.
            paint_map_imagery(
                *layer, plane.origin, transform, bounds, [weak, &a] { a.notify(weak.id()); }, w, a);
        };
    }

    // The panels fill their cells edge to edge: each one's lap frame marks where it ends.
    auto grid_element = kui::div().flex().flex_col().size_full();
    for (std::size_t row = 0; row < grid.rows; ++row) {
        auto cells = kui::div().flex().flex_row().flex_1().w_full().min_h(kui::px(0));
        for (std::size_t column = 0; column < grid.columns; ++column) {
            const std::size_t i = row * grid.columns + column;
            auto cell = kui::div().flex_1().h_full().relative_position().overflow_hidden();
            // Cells past the last panel are left empty but still take up their share of the row.
            // Five panels in a grid of 3 by 2 leave one such cell, and the last two panels stay as
            // wide as those above.
            if (i < count) {
                cell.id(kui::ElementId(kui::SharedString("track-map-panel"), i));
                // Panels and laps have the same count in this layout, so the panel's index is also
                // the lap's. A shared panel passes no lap.
                const std::optional<std::size_t> lap = per_lap ? std::optional(i) : std::nullopt;
                cell.child(map_panel_canvas(frame_, i, lap, style, imagery).size_full());
                if (lap)
                    cell.child(lap_frame(
                        frame_->laps[*lap].colour,
                        {.row = row, .column = column, .rows = grid.rows, .columns = grid.columns},
                        saved_.show_legend, window.rem_size()));
            }
            cells.child(std::move(cell));
        }
        grid_element.child(std::move(cells));
    }

    auto surface =
        kui::div()
            .id(kui::ElementId(kui::SharedString("track-map-surface"), cx.entity_id()))
            .relative_position()
            .flex_1()
            .w_full()
            .min_h(kui::px(0))
            .overflow_hidden()
            .child(std::move(grid_element))
            .on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window& w, kui::App& a) {
                if (const auto view = weak.upgrade())
                    hover_map_point(view->read(a).frame(), event.position, view->id(), a);
                (void)a.update(weak, [&](TrackMapView& view, kui::Context<TrackMapView>& vcx) {
                    if (view.hover_sector(event.position, w.rem_size()))
                        vcx.notify();
                });
            })
            .on_hover([weak](bool hovered, kui::Window& w, kui::App& a) {
                if (!hovered)
                    (void)a.update(weak, [&](TrackMapView& view, kui::Context<TrackMapView>& vcx) {
                        // Leaving the map clears the hovered sector here and the hovered map point
                        // below; both would otherwise stay lit after the pointer is gone.
                        if (view.hover_sector(std::nullopt, w.rem_size()))
                            vcx.notify();
                    });
                if (const auto view = weak.upgrade(); view && !hovered)
                    hover_map_point(view->read(a).frame(), std::nullopt, view->id(), a);
            })
            .on_click([weak](const kui::ClickEvent& event, kui::Window& w, kui::App& a) {
                const auto view = weak.upgrade();
                if (!view)
                    return;
                // A click on a best sector swaps in the laps that set its two times first.
                const std::shared_ptr<TrackMapFrame> frame = view->read(a).frame_;
                // Computed as in hover_sector, so a click hits the sector that was highlighted
                // under the pointer.
                const float reach =
                    sector_pick_reach_px(view->read(a).saved_.channel_line_width, w.rem_size());
                if (frame->best_sectors)
                    if (const auto sector = map_sector_at(*frame, event.position(), reach))
                        (void)swap_in_sector(*frame->best_sectors, *sector, a);
                // Runs for clicks on and off a sector alike. The handler holds its own share of
                // the frame, which therefore outlives a view that replaces its frame after the
                // swap.
                move_cursor_to_map_point(*frame, event.position(), a);
            });
    add_viewport_listeners(surface, weak);
    // A hovered best sector shows its tooltip; an element of its own per sector, so that moving
    // to another sector closes the old tooltip and opens the new one.
    if (frame_->best_sectors && hovered_sector_) {
        // Shows the pointer hand because a click on a sector does something here.
        surface.cursor_pointer();
        surface.child(
            kui::div()
                .id(kui::ElementId(kui::SharedString("track-map-sector-tooltip"), *hovered_sector_))
                .absolute()
                .inset(kui::px(0))
                .tooltip([comparison = frame_->best_sectors, sector = *hovered_sector_](
                             kui::Window& w, kui::App& a) {
                    // The comparison is captured through its shared pointer, so the tooltip can be
                    // built after this frame has been replaced.
                    return build_sector_tooltip(*comparison, sector, w, a);
                }));
    }
    if (auto attribution = imagery_attribution(window))
        surface.child(std::move(*attribution));
    // A turned map shows where north is.
    if (auto compass = compass_badge(viewport_.rotation))
        surface.child(std::move(*compass));
    auto body = kui::div()
                    .flex()
                    .flex_row()
                    .relative_position()
                    .w_full()
                    .flex_1()
                    .min_h(kui::px(0))
                    .child(std::move(surface));
    // A channel map whose script does not load has no value range, and its legend disappears with
    // it. The legend sits beside the surface in the row, so the map gives up some width for it.
    if (saved_.color_mode == TrackMapColorMode::channel && saved_.show_legend &&
        frame_->value_range) {
        std::optional<std::string> name;
        // The name stays empty for a map without a channel, which still gets a legend with its
        // starting range.
        if (channel_trace_ && channel_trace_->channel())
            name = channel_trace_->channel()->label();
        body.child(track_map_legend(name, *frame_->value_range, saved_.palette,
                                    saved_.palette_inverted, window.rem_size(), cx.app()));
    }
    // The title and the drag handle are the page widget's header, drawn above this view.
    return kui::into_any(
        kui::div()
            .id(kui::ElementId(kui::SharedString("track-map-widget"), cx.entity_id()))
            .flex()
            .flex_col()
            .size_full()
            .child(std::move(body)));
}

}  // namespace kelvanor::desk::widgets
