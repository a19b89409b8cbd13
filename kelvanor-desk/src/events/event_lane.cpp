/*
 * Draws a lane of event markers, one row per loaded selected lap, over the axis range that the
 * cursor state shows. Rendering gathers the laps, event sources, filter rules and widths into a
 * request and writes a text key for it. When that key differs from the one the current markers
 * were laid out for, a background task lays the request out and hands the result back to the lane,
 * which keeps showing the old markers until then. The lane's width is measured by a canvas painted
 * inside it, so no layout starts before a first paint has reported it.
 */
#include "kelvanor-desk/events/event_lane.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/events/cluster_events_dialog.hpp"
#include "kelvanor-desk/events/event_marker_groups.hpp"
#include "kelvanor-desk/events/event_row_view.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "telemetry-lib/laps/lap_distances.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace widgets = application::records::widgets;

constexpr float marker_height_px = 8;
constexpr float triangle_width_px = 8;
// The triangle's 6 px and its 1 px top margin have to fit in the marker's 8 px of height.
constexpr float triangle_height_px = 6;
constexpr float lane_padding_px = 4;
// Lengths in design pixels at the root size of 14 px, so they follow the font size setting: the
// tooltip's width, then the details inside it (their own width, height limit, padding and gap)
// and the gap of the count line above them.
constexpr float tooltip_width_rems = 380.F / 14;
constexpr float details_width_rems = 340.F / 14;
constexpr float details_max_height_rems = 420.F / 14;
constexpr float details_padding_rems = 10.F / 14;
constexpr float details_gap_rems = 10.F / 14;
constexpr float count_line_gap_rems = 8.F / 14;

// Lap-relative time of an axis value of the lap (its shift taken off first).
std::optional<double> lap_time_at(const telemetry::LapView& lap, CursorAxis axis, double value) {
    // The axis value becomes a position in the lap first, and that position becomes a time. Either
    // step can come up empty, and callers must supply their own fallback.
    const auto position = lap.position_at(lap_axis_of(axis), value);
    return position ? lap.time_at(*position) : std::nullopt;
}

// The lap's value on the axis at a lap time. A recorded lap's distance there is its outing's
// recorded distance less the one at the lap's start.
std::optional<double> lap_value_at_time(const telemetry::LapView& lap, CursorAxis axis,
                                        double lap_time) {
    // The cast picks out recorded laps. Other kinds of lap, and a recorded lap on an axis other
    // than distance, are looked up by position below.
    const auto* recorded = dynamic_cast<const telemetry::Lap*>(&lap);
    if (recorded && axis == CursorAxis::distance) {
        const double times[] = {lap_time};
        const telemetry::LapDistance read =
            telemetry::lap_distances_at(*recorded, times, {true})[0];
        return read.valid ? std::optional(read.distance) : std::nullopt;
    }
    const auto position = lap.position_at(telemetry::LapAxis::Time, lap_time);
    return position ? lap_value_on(lap, axis, *position) : std::nullopt;
}

// The event's x in the lane, or none when the lap cannot place it on the axis.
std::optional<double> marker_x(const MarkerLayoutRequest& request, const LaneLap& item,
                               double lap_time) {
    const auto value = lap_value_at_time(*item.lap, request.axis, lap_time);
    if (!value)
        return std::nullopt;
    const auto [start, end] = request.range;
    // The shift moves the lap's own value onto the shared axis before it is scaled to pixels. With
    // a range of 10 to 80, a lane 700 px wide, a value of 40 and a shift of 5, x is 700 * (45 -
    // 10) / 70 = 350. The range must not be empty, or this divides by zero; render sees to that
    // before it makes the request.
    return request.lane_width * ((*value + item.shift - start) / (end - start));
}

// Flattens the request into text that render compares with the key of the last finished layout; a
// difference is what sets off a new layout. An input that should move or recolour markers has to
// be written here, or a change to it alone leaves the old markers standing.
std::string lane_key(const MarkerLayoutRequest& request) {
    std::string key = "[";
    for (const EventSource& source : request.sources)
        key += fmt::format("({},{},{})", source.key, source.outing, source.events.size());
    key += fmt::format("]:{},{}:{}:[", request.range.first, request.range.second,
                       static_cast<int>(request.axis));
    for (const LaneLap& lap : request.laps) {
        // The lap goes in by address, so another lap object gives another key even when its
        // contents are equal.
        key += fmt::format("({},{},{},[", static_cast<const void*>(lap.lap.get()), lap.shift,
                           lap.colour.h);
        for (const LapSegment& segment : lap.segments)
            key += fmt::format("({},{},{},{})", segment.outing, segment.start, segment.end,
                               segment.offset);
        key += "])";
    }
    application::Json rules = application::Json::array();
    // Each rule is written through its declared fields, so a field added to the filter's spec
    // enters the key without a change here.
    for (const auto& rule : request.rules) {
        application::Json written = application::Json::object();
        application::write_declared_fields(widgets::EventFilter::spec(), rule, written);
        rules.push_back(std::move(written));
    }
    return key + fmt::format("]:{}:{}", request.lane_width, rules.dump());
}

// What a marker's tooltip shows: how many rows the marker stands for when they are several, and
// the details of the first.
kui::AnyElement marker_tooltip_content(const std::vector<EventRow>& cluster, kui::Window& window,
                                       kui::App& app) {
    const auto& colors = orsolt::ui::Theme::global(app).colors.values;
    auto content = kui::div();
    content.id("event-details")
        .flex()
        .flex_col()
        .w(kui::rems(details_width_rems))
        .max_h(kui::rems(details_max_height_rems))
        .p(kui::rems(details_padding_rems))
        .gap(kui::rems(details_gap_rems));
    if (cluster.size() > 1) {
        auto line = kui::div();
        line.flex()
            .flex_row()
            .gap(kui::rems(count_line_gap_rems))
            .text_color(colors[orsolt::ui::theme_entry::foreground])
            .child(kui::text(kui::SharedString(fmt::format("{} events", cluster.size()))))
            .child(kui::div()
                       .text_color(colors[orsolt::ui::theme_entry::muted_text])
                       .child(kui::text("Click to choose")));
        content.child(std::move(line));
    }
    // The cluster must hold at least one row. The layout guarantees this by creating a cluster
    // only when it has an event to put in it.
    const EventRow& first = cluster.front();
    content.child(
        render_event_details(first, std::nullopt, event_in_telemetry(first, app), window, app));
    return kui::into_any(std::move(content));
}

}  // namespace

// The returned view's builder owns a share of the cluster, so the rows it shows stay alive even if
// the lane replaces its markers in the meantime.
kui::AnyView event_marker_tooltip(std::shared_ptr<std::vector<EventRow>> cluster,
                                  kui::Window& window, kui::App& app) {
    return orsolt::ui::Tooltip::element(
               [cluster = std::move(cluster)](kui::Window& w, kui::App& a) {
                   return marker_tooltip_content(*cluster, w, a);
               })
        // The details are wider than the kit's tooltips may be: the width replaces its limit.
        .style(kui::StyleRefinement()
                   .w(kui::rems(tooltip_width_rems))
                   .max_w(kui::rems(tooltip_width_rems)))
        .build(window, app);
}

namespace {

// Builds the clickable box of one marker with its painted triangle inside. The marker's x is the
// centre of the box, so half the marker width is taken off to get its left edge, and its row
// number gives the top. The index serves as the element's id within the lane.
kui::AnyElement marker_element(const EventMarker& marker, std::size_t index, float marker_width) {
    const kui::Hsla colour = marker.colour;
    auto triangle = kui::canvas([colour](kui::Bounds bounds, kui::Window& w, kui::App&) {
        kui::Path path;
        // The path runs from the top left corner to the top right and then to the middle of the
        // bottom edge, so the triangle points down. The bounds carry their own origin, which has
        // to be added to each point.
        path.move_to(bounds.origin)
            .line_to({bounds.origin.x + bounds.size.width, bounds.origin.y})
            .line_to(
                {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height})
            .close();
        w.paint_path(std::move(path), colour);
    });
    triangle.w(kui::px(triangle_width_px))
        .h(kui::px(triangle_height_px))
        .mt(kui::px(1))
        .ml(kui::px(1));
    // The tooltip and click handlers each copy this pointer and not the marker, whose storage goes
    // away when a new layout replaces the lane's markers.
    const auto cluster = marker.cluster;
    auto box = kui::div();
    box.id(kui::ElementId("event-marker", index))
        .absolute()
        .left(kui::px(marker.x - marker_width / 2))
        .top(kui::px(static_cast<float>(marker.row) * lane_row_height_px + 1))
        .w(kui::px(marker_width_design_px))
        .h(kui::px(marker_height_px))
        .cursor_pointer()
        .child(std::move(triangle))
        .tooltip([cluster](kui::Window& w, kui::App& app) {
            return event_marker_tooltip(cluster, w, app);
        })
        .on_click([cluster](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
            // One event is gone to at once; of several, the user chooses in a dialog.
            if (cluster->size() == 1)
                go_to_event(cluster->front(), w, app);
            else
                open_cluster_events_dialog(*cluster, w, app);
        });
    return kui::into_any(std::move(box));
}

}  // namespace

// Collects what the layout needs of each selected lap. The place of a lap in the result is its row
// in the lane, and since laps without data are left out, it need not match the lap's place in the
// selection.
std::vector<LaneLap> lane_laps(const kui::App& app, CursorAxis axis) {
    std::vector<LaneLap> laps;
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr)
        return laps;
    const SelectedLaps& selected = selection->entity.read(app);
    const std::optional<LapHandle> focus = focus_lap(selected, app);
    // The focus lap is put at the front and so gets the top row; the others follow in selection
    // order. The pointers refer to the selection's entries, which must stay in place until the
    // loop below is done.
    std::vector<const SelectedLapEntry*> order;
    for (const SelectedLapEntry& entry : selected.entries)
        if (focus && focus->same_lap(entry.lap))
            order.insert(order.begin(), &entry);
        else
            order.push_back(&entry);
    for (const SelectedLapEntry* entry : order) {
        std::shared_ptr<const telemetry::LapView> lap = lap_data(app, entry->lap);
        if (!lap)
            continue;
        // A lap none of whose outings is loaded still has its row, without markers.
        std::vector<LapSegment> segments = lap_segments(*lap, app);
        // An entry carries one offset in seconds and one in metres. The axis decides which
        // applies, and an axis that is neither time nor distance gets no shift.
        const double shift = axis == CursorAxis::time       ? entry->time_offset_seconds
                             : axis == CursorAxis::distance ? entry->distance_offset_meters
                                                            : 0.0;
        laps.push_back({.lap = std::move(lap),
                        .segments = std::move(segments),
                        .shift = shift,
                        .colour = lap_color(entry->color_index)});
    }
    return laps;
}

// An empty selection still takes the height of one row, so the lane does not collapse. The 2 px
// extra leave room for the 1 px by which markers are set down from the top of their row.
float event_lane_height(std::size_t laps) {
    return static_cast<float>(std::max<std::size_t>(1, laps)) * lane_row_height_px + 2;
}

namespace {

// One marker per lap row and marker-wide bucket, in row and then bucket order. Its cluster keeps
// every row in the order the layout met it (segment, then source), repeats included: the tooltip
// counts them all, and only the dialog a click opens sorts and folds them.
struct MarkerSlot {
    std::uint32_t row = 0;
    std::int32_t bucket = 0;
    // The defaulted comparison looks at the members in the order they are declared, row before
    // bucket. The map, and with it the finished marker list, takes its order from this, so
    // swapping the two members would reorder the markers.
    friend auto operator<=>(const MarkerSlot&, const MarkerSlot&) = default;
};
using LaneMarkers = std::map<MarkerSlot, EventMarker>;

// The markers of the events one segment of the lap in `row` holds within the lap's window.
void add_segment_markers(const MarkerLayoutRequest& request, std::uint32_t row,
                         const LapSegment& segment, double window_start, double window_end,
                         LaneMarkers& markers) {
    // `row` has to be a valid index into the request's laps, as it is both looked up here and
    // stored in the marker.
    const LaneLap& item = request.laps[row];
    // Cuts the lap's window down to what this segment covers. The resulting span is in the
    // outing's own time, the scale that event timestamps use, while the window's ends are lap
    // times.
    const auto span = clip_lap_segment(segment.outing, segment.start, segment.end, segment.offset,
                                       window_start, window_end);
    if (!span)
        return;
    for (const EventSource& source : request.sources) {
        if (source.outing != segment.outing)
            continue;
        for (telemetry::EventHandle& event : source.events.events_in(span->start, span->end)) {
            if (!event_rules_accept(request.rules, *event))
                continue;
            // An event without a time, or one stamped before the span, is placed at the span's
            // start. With a span starting at 120 and a segment offset of -100, an event at 130
            // lands at lap time 30, and one at 110 lands at 20.
            const double start = std::isnan(event->timestamp)
                                     ? span->start
                                     : std::max(span->start, event->timestamp);
            const auto x = marker_x(request, item, start + segment.offset);
            if (!x)
                continue;
            const float stored = static_cast<float>(*x);
            // Events of one row whose x falls in the same marker-wide bucket share a marker. At a
            // width of 8, x values of 345 and 350 both give bucket 43, while 352 gives bucket 44.
            const MarkerSlot slot{.row = row,
                                  .bucket = marker_bucket_index(stored, request.marker_width)};
            // The first event to reach a slot creates the marker and fixes its x. Later ones join
            // the cluster without moving it, so the marker sits at the first event met and not at
            // an average.
            auto [at, made] = markers.try_emplace(slot);
            if (made)
                at->second = {.cluster = std::make_shared<std::vector<EventRow>>(),
                              .row = row,
                              .colour = item.colour,
                              .x = stored};
            // The handle is moved into the row here, so the rule check and the timestamp reads
            // have to come before this.
            at->second.cluster->push_back({.event = std::move(event),
                                           .outing = source.outing,
                                           .scripted = source.kind == EventSourceKind::script});
        }
    }
}

}  // namespace

// Reads nothing but the request, which is what lets it run on a background task away from the
// lane's state.
std::vector<EventMarker> layout_event_markers(const MarkerLayoutRequest& request) {
    LaneMarkers slots;
    for (std::size_t row = 0; row < request.laps.size(); ++row) {
        const LaneLap& item = request.laps[row];
        // The visible range is in shifted axis values, so the shift comes off before the lap is
        // asked for a time. With a range of 10 to 80 and a shift of 5, the lap is read at 5 and
        // 75. An end that the lap cannot place falls back to the lap's start or to its full
        // duration.
        const double window_start =
            lap_time_at(*item.lap, request.axis, request.range.first - item.shift).value_or(0.0);
        const double window_end =
            lap_time_at(*item.lap, request.axis, request.range.second - item.shift)
                .value_or(item.lap->duration());
        for (const LapSegment& segment : item.segments)
            add_segment_markers(request, static_cast<std::uint32_t>(row), segment, window_start,
                                window_end, slots);
    }
    std::vector<EventMarker> markers;
    markers.reserve(slots.size());
    // Walking the map yields the markers by row and then by bucket, and the slots themselves are
    // no longer needed.
    for (auto& [slot, marker] : slots)
        markers.push_back(std::move(marker));
    return markers;
}

kui::Entity<EventLane> EventLane::create(kui::App& app, const kui::Entity<PageEvents>& events) {
    return app.new_entity<EventLane>([&](kui::Context<EventLane>& cx) {
        EventLane lane;
        // The lane holds the page's events weakly, so render has to upgrade the handle and cope
        // with the events being gone.
        lane.events_ = events.downgrade();
        // The observation is stored in the lane. When the events change it merely notifies the
        // lane; whether a new layout is due is decided by the key in the next render.
        lane.events_changed_ =
            cx.observe(events, [](EventLane&, const kui::Entity<PageEvents>&,
                                  kui::Context<EventLane>& lcx) { lcx.notify(); });
        return lane;
    });
}

// Starts one layout for the request and stores its key once the markers arrive. The pending flag
// goes up before the task is spawned, so a render in between does not start a second one. The task
// handle is kept in the lane.
void EventLane::start_layout(MarkerLayoutRequest request, std::string key,
                             kui::Context<EventLane>& cx) {
    layout_pending_ = true;
    kui::App& app = cx.app();
    layout_ = app.foreground().spawn([weak = cx.weak_entity(), request = std::move(request),
                                      key = std::move(key), &app]() mutable {
        // This inner lambda is a coroutine and captures nothing. Its values come in as parameters
        // because those are copied into the coroutine's frame, whereas captures would be gone with
        // the lambda object once the first suspension returns.
        return [](kui::WeakEntity<EventLane> weak, MarkerLayoutRequest job, std::string key,
                  kui::App& app) -> kui::Task<void> {
            // The job moves into the background lambda, so the layout works on data that no later
            // render can change.
            auto laying_out = app.background().spawn(
                [job = std::move(job)] { return layout_event_markers(job); });
            std::vector<EventMarker> markers = co_await laying_out;
            (void)app.update(weak, [&](EventLane& lane, kui::Context<EventLane>& lcx) {
                lane.markers_ = std::move(markers);
                // Markers and key are replaced together, so the key tells which request the shown
                // markers belong to. The notification makes the lane compare again, which picks up
                // a change that arrived while this layout was running.
                lane.lane_key_ = std::move(key);
                lane.layout_pending_ = false;
                lcx.notify();
            });
        }(std::move(weak), std::move(request), std::move(key), app);
    });
}

kui::AnyElement EventLane::render(kui::Window& window, kui::Context<EventLane>& cx) {
    kui::App& app = cx.app();
    const auto events = events_.upgrade();
    // With the events gone or markers switched off, an empty element takes the lane's place and no
    // layout is started.
    if (!events || !events->read(app).configuration->show_markers)
        return kui::into_any(kui::div());
    MarkerLayoutRequest request;
    if (const auto* cursor = app.try_global<CursorEntity>()) {
        const CursorState& state = cursor->entity.read(app);
        request.axis = state.axis;
        // An explicit visible range takes precedence; without one, the full extent is used if it
        // is known.
        if (state.visible)
            request.range = *state.visible;
        else if (const auto extent = cursor_extent(state, app))
            request.range = *extent;
    }
    if (!(request.range.second > request.range.first))
        request.range = {0.0, 1.0};
    request.laps = lane_laps(app, request.axis);
    request.sources = events->read(app).sources(app);
    request.rules = events->read(app).configuration->marker_filter;
    request.lane_width = lane_width_;
    // Scales the design width from a root size of 14 px to the current one: at a root size of 21
    // px, markers count as one and a half times as wide.
    request.marker_width = window.rem_size() * marker_width_design_px / 14.0F;
    // The height and the key have to be taken before start_layout, which moves the request and its
    // laps away.
    const float height = event_lane_height(request.laps.size());
    std::string key = lane_key(request);
    // A width of 0 means the lane has not been measured yet. While a layout is pending, a new key
    // is simply dropped; the render after that layout finds the difference again.
    if (lane_width_ > 0 && key != lane_key_ && !layout_pending_)
        start_layout(std::move(request), std::move(key), cx);

    auto area = kui::div();
    area.id("event-lane")
        .relative_position()
        .flex_grow()
        .min_w(kui::px(0))
        .overflow_hidden()
        .h(kui::px(height));
    const float marker_width = window.rem_size() * marker_width_design_px / 14.0F;
    for (std::size_t i = 0; i < markers_.size(); ++i)
        area.child(marker_element(markers_[i], i, marker_width));
    auto measure =
        kui::canvas([weak = cx.weak_entity()](kui::Bounds bounds, kui::Window& w, kui::App& a) {
            (void)a.update(weak, [&](EventLane& lane, kui::Context<EventLane>& lcx) {
                // Leaving early on an unchanged width is what ends the cycle of painting,
                // notifying and rendering.
                if (lane.lane_width_ == bounds.size.width)
                    return;
                lane.lane_width_ = bounds.size.width;
                lcx.notify();
                w.refresh();
            });
        });
    measure.absolute().top(kui::px(0)).left(kui::px(0)).size_full();
    area.child(std::move(measure));
    auto row = kui::div();
    // The padding and the spacer of gutter_px_ on the right narrow the area, and so also the width
    // that the canvas measures and the markers are laid out in.
    const float plot_padding = design::design_geometry("plot_padding") * window.rem_size();
    row.flex()
        .flex_row()
        .w_full()
        .px(kui::px(plot_padding))
        .child(std::move(area))
        .child(kui::div().flex_none().w(kui::px(gutter_px_)));
    auto outer = kui::div();
    outer.w_full().px(kui::px(lane_padding_px)).flex_shrink_0().child(std::move(row));
    return kui::into_any(std::move(outer));
}

}  // namespace kelvanor::desk
