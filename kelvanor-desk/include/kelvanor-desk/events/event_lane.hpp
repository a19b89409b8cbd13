#pragma once
// The event lane drawn above a page's plots: one row of small downward triangles per selected
// lap (the focused lap first, then the selection's order), in the lap's colour, at the x where
// each event starts inside the visible range. Events of one row that fall into one marker-wide
// bucket are one marker, placed at the first one's x. Hovering a marker shows the first event's
// details (and how many rows it stands for); a click goes to a lone event, or lists several.
//
// The markers are laid out on the background executor whenever the lane's inputs (sources,
// visible range, axis, laps, width, marker filter) change; the lane keeps drawing the old ones
// until the new ones arrive. Nothing is drawn while the page's markers are switched off.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/events/event_rows_collection.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

inline constexpr float lane_row_height_px = 8;
inline constexpr float marker_width_design_px = 10;

// The lane's height for this many laps: one row at least, and a pixel above and below.
float event_lane_height(std::size_t laps);

struct LaneLap {
    std::shared_ptr<const telemetry::LapView> lap;
    std::vector<LapSegment> segments{};  // the outing spans the lap consists of
    double shift = 0.0;                  // the lap's alignment shift on the current axis
    kui::Hsla colour{};
};

struct EventMarker {
    std::shared_ptr<std::vector<EventRow>> cluster;
    std::uint32_t row = 0;
    kui::Hsla colour{};
    float x = 0.0F;
};

struct MarkerLayoutRequest {
    std::vector<LaneLap> laps{};
    std::vector<EventSource> sources{};
    std::vector<application::records::widgets::EventFilter> rules{};
    std::pair<double, double> range{0.0, 1.0};
    float lane_width = 0.0F;
    float marker_width = 0.0F;
    CursorAxis axis = CursorAxis::time;
};

// The lap selection's laps that have lap data (each a row, even with no loaded outing), in lane
// order, with their shift on this axis and their colour. The focused lap (the followed live lap,
// else the reference, else the highlighted lap) comes first, then the others in the selection's
// order.
std::vector<LaneLap> lane_laps(const kui::App& app, CursorAxis axis);

// The markers in (row, bucket) order, each listing its events as they were met: segment by
// segment, and in a segment the sources' order, repeats of one event kept.
std::vector<EventMarker> layout_event_markers(const MarkerLayoutRequest& request);

// The kit's tooltip over the details of a marker's events, 380/14 rem wide; the marker's list
// is shared with it, not copied.
kui::AnyView event_marker_tooltip(std::shared_ptr<std::vector<EventRow>> cluster,
                                  kui::Window& window, kui::App& app);

class EventLane {
  public:
    static kui::Entity<EventLane> create(kui::App& app, const kui::Entity<PageEvents>& events);

    const std::vector<EventMarker>& markers() const { return markers_; }
    // The width of the plots' axis area, which the lane leaves free on the right.
    void set_gutter(float gutter_px) { gutter_px_ = gutter_px; }

    kui::AnyElement render(kui::Window& window, kui::Context<EventLane>& cx);

  private:
    void start_layout(MarkerLayoutRequest request, std::string key, kui::Context<EventLane>& cx);

    kui::WeakEntity<PageEvents> events_{};
    kui::Subscription events_changed_{};
    std::vector<EventMarker> markers_{};
    std::string lane_key_{};
    float lane_width_ = 0.0F;
    float gutter_px_ = 0.0F;
    bool layout_pending_ = false;
    std::optional<kui::Task<void>> layout_{};
};

}  // namespace kelvanor::desk
