#pragma once
// The track map widget drawn in a widget row: the selected laps' paths on one plane, turned with
// the track's display rotation or kept north up, coloured by lap or, in the channel colour mode,
// by the value of the widget's channel (one panel per lap), with each lap's car at the shared
// cursor, over satellite imagery when it is shown. A click on the track in a lap's own panel
// moves the cursor to that lap at that place on the track.
//
// A view entity of the UI thread. It follows the lap selection, the cursor, the lap data and the
// vehicle geometry, and draws again when any of them changes.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/track_map/best_sector_comparison.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_channel_runs.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {
class SatelliteLayer;
enum class SelectedLapsEvent : std::uint8_t;
}  // namespace kelvanor::desk

namespace kelvanor::desk::widgets {

class TrackMapPathCache;
class TrackMapScreenCache;

using application::records::widgets::PersistedTrackMapWidget;

// One drawn lap of the frame: its path, colour and where its car is at the cursor.
struct TrackMapLap {
    traces::TraceLap lap;
    std::shared_ptr<const telemetry::LapView> view;
    std::shared_ptr<const LapPath> path;
    kui::Hsla colour;
    double axis_offset = 0.0;  // the lap's start on the cursor's axis
    std::optional<Vec2> car;
    std::optional<Vec2> hover_car;  // where the car is at the pointer's hover, if any
    // The cars' headings, radians counter-clockwise from east (east without a heading).
    double car_angle = 0.0;
    double hover_angle = 0.0;
    // Channel colour mode only, and only for the laps its layout colours (shared with the
    // view's cache, never changed once made).
    std::shared_ptr<const ChannelPieces> pieces;
    // Drawn in this frame: every lap in lap colours, the coloured laps in channel mode.
    bool painted = true;
    // How far across the track the lap runs from the reference lap at the cursor (lap colours
    // with the offset to the reference shown); none where it is not known.
    std::optional<double> offset;
    // The nested layout: the line of the lap's track that its path and car lie along, at the
    // lap's track distance; none where the lap lies where it was driven, or, nested, where its
    // track has no line (the lap then has neither points nor a car).
    std::shared_ptr<const TrackOnPlane> line;
    bool has_pieces() const { return pieces && !pieces->empty(); }
};

// A panel as last painted, for the pointer.
struct TrackMapPanel {
    kui::Bounds bounds{};
    MapTransform transform{};
    std::optional<std::size_t> lap;  // index into the frame's laps; none: every lap
};

// What the paint steps of one frame share with the pointer handlers.
struct TrackMapFrame {
    std::vector<TrackMapLap> laps;
    // Indices into `laps` in the order they are painted, the highlighted lap last; a frame
    // without it paints them as listed.
    std::vector<std::size_t> paint_order;
    std::vector<TrackMapPanel> panels;
    MapExtent extent;
    // The channel colouring's range, once the channel mode has one.
    std::optional<std::pair<double, double>> value_range;
    // Changes whenever the paths, their colours, their channel pieces or the viewport do: the
    // painted paths are cached under it, so a frame that only moves the cursor redraws the cars
    // alone.
    std::uint64_t paths_key = 0;
    // Where the map looks, for every panel alike.
    TrackMapViewport viewport{};
    // The loaded track on the map's plane, where a pointer finds its track distance; none
    // without a loaded track or before the plane is placed.
    std::shared_ptr<const TrackOnPlane> track;
    bool best_sectors_mode = false;
    // Best-sectors mode: the comparison of this frame (none when it cannot be made), each
    // sector's piece of the track and the colour it is drawn in.
    std::shared_ptr<const BestSectorComparison> best_sectors;
    std::shared_ptr<const std::vector<std::vector<Vec2>>> sector_pieces;
    // The track distances where the sectors begin and end, one more than there are sectors.
    std::vector<double> sector_bounds;
    std::vector<kui::Hsla> sector_colours;
    // The sector under the pointer, drawn again over the others in the plain colour of its
    // difference.
    std::optional<std::size_t> hovered_sector;
    kui::Hsla hovered_colour{};
    // Lap colours with the offset to the reference shown: the reference lap (an index into
    // `laps`) and the unit the offsets are written in.
    std::optional<std::size_t> offset_reference;
    std::string offset_unit;
    // The laps' screen geometry, the map's own, kept from frame to frame.
    std::shared_ptr<TrackMapScreenCache> screen;
};

// The best sector under `at` in the map's panel: the sector whose stretch of track distance (both
// ends included; the first such sector) holds the loaded track's point nearest to `at`, when that
// point is drawn within `reach_px` of it. None outside the panel or without a loaded track.
std::optional<std::size_t> map_sector_at(const TrackMapFrame& frame, kui::Point at, float reach_px);

class TrackMapView;

// The listeners of the map's viewport on `element`, for `view`: a right drag pans, the wheel and
// a pinch zoom, a middle press refits. The map's surface carries them, and so does the cover
// over a map shown in a preview, which lets nothing else through.
void add_viewport_listeners(kui::Div& element, const kui::WeakEntity<TrackMapView>& view);

class TrackMapView {
  public:
    static kui::Entity<TrackMapView> create(kui::App& app, const PersistedTrackMapWidget& saved);
    // A view that draws from its first frame the channel trace built for it beforehand with
    // `environment`, instead of building its own; without one it is made as by `create`.
    static kui::Entity<TrackMapView> create_built(
        kui::App& app, const PersistedTrackMapWidget& saved,
        std::shared_ptr<traces::AppTraceEnvironment> environment,
        std::optional<traces::ChannelTrace> channel);

    // The saved form the view draws; kept in step by the widget that owns the view.
    void set_saved(const PersistedTrackMapWidget& saved);
    const PersistedTrackMapWidget& saved() const { return saved_; }
    // What the view's channel trace reads; a trace prepared with it can be installed here.
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // Takes the saved form after a change of its channel together with the trace prepared for
    // it, in place of the channel trace; gives back the trace displaced, or `prepared` itself
    // when the map draws no channel (or would build its trace afresh).
    traces::ChannelTrace install_channel_trace(const PersistedTrackMapWidget& saved,
                                               traces::ChannelTrace prepared,
                                               kui::Context<TrackMapView>& cx);
    const TrackMapFrame& frame() const { return *frame_; }
    // The colour the widget's frame is drawn in while the map colours one lap by its channel
    // (the highlighted or the reference layout): that lap's colour; none otherwise.
    std::optional<kui::Hsla> frame_accent() const;
    // The title of the header in best-sectors mode (the two sides compared), when the
    // comparison can be made now.
    std::optional<std::string> best_sectors_title(const kui::Window& window,
                                                  const kui::App& app) const;
    // The comparison of best-sectors mode, made once for each frame of a window: the header
    // drawn around the map and the map itself read the same one. None in the other modes, or
    // when no comparison can be made.
    std::shared_ptr<const BestSectorComparison> frame_comparison(const kui::Window& window,
                                                                 const kui::App& app) const;
    // The trace of the channel colour mode; none before it is built or without a channel.
    const std::optional<traces::ChannelTrace>& channel_trace() const { return channel_trace_; }
    // The identity of the channel the map colours by: its channel trace's, or, while it has
    // none, the saved channel's, which a trace built from it takes; none without a channel.
    std::optional<std::array<std::uint8_t, 16>> trace_identity() const;
    // The map's channel trace (index 0), as the script reload lane and the page gate reach it:
    // false for any other index or while the map colours by no channel. A trace the visit leaves
    // drawing another generation (a reloaded script) keeps its channel in the saved form.
    bool visit_listed_trace(std::size_t index,
                            const std::function<void(traces::ChannelTrace&)>& visit,
                            kui::Context<TrackMapView>& cx);
    // Told the saved form the view changed itself (a reloaded script), so that the page keeps
    // it and does not hand the old one back.
    void set_on_saved_change(std::function<void(const PersistedTrackMapWidget&, kui::App&)> f) {
        on_saved_change_ = std::move(f);
    }
    const TrackMapViewport& viewport() const { return viewport_; }
    // Shows the map as another view of the same widget shows it (its settings panel's copy).
    void take_viewport(const TrackMapViewport& viewport) { viewport_ = viewport; }
    // The imagery of the program's maps proxy; none when no proxy is set.
    const std::shared_ptr<SatelliteLayer>& satellite_layer() const { return satellite_layer_; }
    // Whether the panels draw imagery: it is asked for, there is a layer, and a track is loaded
    // (which places the map on the earth).
    bool shows_imagery(const kui::App& app) const;
    // Zooms or pans the map for a scroll over it; true when the view changed.
    bool scroll(const kui::ScrollWheelEvent& event, kui::Pixels line_height);
    // A right-button drag pans the map; true when the viewport changed.
    void start_right_drag(kui::Point at);
    bool on_right_drag(kui::Point at) { return viewport_.on_right_drag(at); }
    void on_right_release() { viewport_.on_right_release(); }
    // A pinch zooms about the pointer; true when the view changed.
    bool pinch(float magnification, kui::Point at);
    // A middle-button press shows the whole track again; true when the view changed.
    bool refit();

    kui::AnyElement render(kui::Window& window, kui::Context<TrackMapView>& cx);

    // The lap whose car a following map keeps in the middle: in the channel colour mode the
    // highlighted lap (highlighted layout) or the first lap drawn (nested and multiple layouts);
    // otherwise the reference lap when it is drawn. An index into the frame's laps.
    std::optional<std::size_t> followed_lap(const kui::App& app) const;

  private:
    // The line along the map's bottom edge naming the imagery's source, or why it is missing.
    std::optional<kui::AnyElement> imagery_attribution(kui::Window& window) const;
    // Lays the viewport over the map as last drawn (the first change starts from the fit).
    void prepare_viewport();
    // The same, a view still fitted starting from `fitted`.
    void prepare_viewport(const MapTransform& fitted);
    // With "follow car" on, centres the viewport on the followed lap's car, once the map has
    // been drawn; a view still fitted keeps its automatic fit. False while there is
    // nothing to centre yet (the map not yet drawn, or no car of the followed lap at the
    // cursor), so that a request waits for it.
    bool centre_on_car(const kui::App& app);
    TrackMapView() = default;
    // A new map starts fitted to the current track as the track turns it: only a later track
    // or turn fits it again (and brings a followed car into the middle); the car waits for the
    // first change that moves it.
    void start_on_current_track(const kui::App& app);
    void rebuild_trace(kui::App& app);
    std::shared_ptr<const LapPath> path_of(const traces::TraceLap& lap, const traces::LapData& data,
                                           GpsSensorOffset sensor, TrackMapPathCache& shared);
    // The offset the laps are placed with: the vehicle's, except where the laps lie side by side
    // along the track (the nested layout), which places them by the track, not by the car.
    GpsSensorOffset sensor_offset(const kui::App& app) const;
    std::shared_ptr<TrackMapFrame> build_frame(kui::App& app);
    void add_channel_pieces(TrackMapFrame& frame, const kui::App& app);
    // The lateral offset of each lap from the reference at the cursor, when the map shows it.
    void add_reference_offsets(TrackMapFrame& frame, kui::App& app);
    void add_best_sectors(TrackMapFrame& frame, const kui::Window& window, const kui::App& app);
    // The loaded track's points and distances on the plane, cut once per track.
    void add_track(TrackMapFrame& frame, const kui::App& app);
    // The automatic fit shows the whole of the loaded track (`track`, placed on the plane), as
    // the map turns it, however little of it the laps drawn cover; without one it fits the laps.
    void follow_track_outline(std::shared_ptr<const TrackOnPlane> track);
    // Keeps the best sector under the pointer; true when it changed.
    bool hover_sector(std::optional<kui::Point> at, float rem_px);

    // The paths, the cut pieces and the frame go to a background thread when the view goes.
    static void release_caches_on_close(kui::Context<TrackMapView>& cx);
    // What a new frame lets go of, freed on a background thread once it is built: the frame it
    // replaces, which holds the pieces and screen geometry the caches no longer keep, and, once
    // the colouring or the selection changed, the whole piece and screen caches.
    struct RetiredDrawing;
    RetiredDrawing retire_drawing();
    // The app-wide state the map follows: a lap's new data goes to the map's traces, and the map
    // draws again when one of them changed or the lap is a selected one, whose path it draws;
    // every cursor and selection event and a change of the vehicle geometry draw it again. A
    // following map is asked to recentre when the cursor moves or changes its axis, when the GPS
    // offset moves the cars, when the channel trace took new data, and when the selection is
    // replaced or its reference or highlighted lap changes.
    static std::vector<kui::Subscription> observe_laps(kui::Context<TrackMapView>& cx);
    void on_lap_data_update(const LapDataUpdate& update, kui::Context<TrackMapView>& cx);
    void on_selection_event(SelectedLapsEvent event, kui::Context<TrackMapView>& cx);
    void on_cursor_event(CursorEvent event, kui::Context<TrackMapView>& cx);
    void on_app_settings_event(AppSettingsChange change, kui::Context<TrackMapView>& cx);

    PersistedTrackMapWidget saved_;
    std::function<void(const PersistedTrackMapWidget&, kui::App&)> on_saved_change_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::optional<traces::ChannelTrace> channel_trace_;
    // The lateral offset channel, made while the offset to the reference is shown.
    std::optional<traces::ChannelTrace> offset_trace_;
    std::optional<telemetry::LocalFrame> plane_;
    struct CachedPath {
        std::uint64_t revision = 0;
        GpsSensorOffset sensor{};
        std::shared_ptr<const LapPath> path;
        MapExtent extent;
        // The path placed along the line of its track, for the nested layout.
        std::shared_ptr<const LapPath> along;
        std::shared_ptr<const TrackOnPlane> along_line;
        MapExtent along_extent;
    };
    // The lap's path (as `path_of` last made it) placed along `line`, made again only when that
    // path or the line changed; without a line, kept with no points.
    const CachedPath& path_along(std::uint64_t lap, const telemetry::LapView& view,
                                 const std::shared_ptr<const TrackOnPlane>& line);
    // The track on this view's plane, placed once; none without a track outline or a plane.
    std::shared_ptr<const TrackOnPlane> placed_track(const telemetry::TrackHandle& track);
    // A lap's channel pieces as last cut, reused while the trace, the colour scale and the
    // path are the same: a frame that only moves the cursor cuts nothing again.
    struct CachedPieces {
        std::uint64_t trace_version = 0;
        std::pair<double, double> range{};
        bool logarithmic = false;
        const LapPath* path = nullptr;
        std::shared_ptr<const ChannelPieces> pieces;
    };
    std::unordered_map<std::uint64_t, CachedPieces> pieces_;
    std::unordered_map<std::uint64_t, CachedPath> paths_;
    std::shared_ptr<TrackMapScreenCache> screen_;
    struct RetiredDrawing {
        std::shared_ptr<TrackMapFrame> frame;
        std::unordered_map<std::uint64_t, CachedPieces> pieces;
        std::shared_ptr<TrackMapScreenCache> screen;
    };
    // The next frame starts the piece and screen caches afresh.
    bool caches_outdated_ = false;
    // The sector pieces of the track they were cut from, on this view's plane.
    telemetry::TrackHandle sector_track_;
    std::shared_ptr<const std::vector<std::vector<Vec2>>> sector_pieces_;
    // The tracks placed on this view's plane: the loaded one, and those the nested laps lie along.
    std::vector<std::pair<telemetry::TrackHandle, std::shared_ptr<const TrackOnPlane>>>
        placed_tracks_;
    // The current track as the map last drew it: another one fits the map to its outline again.
    telemetry::TrackHandle seen_track_;
    // The placed track and the turn the viewport's bounds were last taken from.
    std::shared_ptr<const TrackOnPlane> outline_track_;
    float outline_rotation_ = 0.0F;
    std::optional<std::size_t> hovered_sector_;
    // The comparison of the frame of the window it was made for.
    struct FrameComparison {
        kui::WindowHandle window{};
        std::optional<std::uint64_t> frame;
        std::shared_ptr<const BestSectorComparison> comparison;
    };
    mutable FrameComparison frame_comparison_;
    // The channel's range on each coloured lap, under the key of the trace version and the laps.
    std::optional<std::pair<std::uint64_t, std::vector<std::pair<double, double>>>> lap_ranges_;
    std::shared_ptr<TrackMapFrame> frame_ = std::make_shared<TrackMapFrame>();
    TrackMapViewport viewport_{};
    // A following map recentres on the car at the next frame only when asked to, and keeps a
    // pan or zoom in between; a new map is not asked to.
    bool recentre_requested_ = false;
    std::shared_ptr<SatelliteLayer> satellite_layer_;
    std::vector<kui::Subscription> subscriptions_;
};

// What the chip along the map's bottom edge says of the imagery: while there is imagery, its
// attribution as the maps proxy names it, or the default one; without imagery, the layer's
// failure as it stands (the track editor shows the same text); nothing when there is neither.
inline constexpr const char* default_imagery_attribution = "Map data Mapbox, OpenStreetMap, Maxar";
std::optional<std::string> imagery_attribution_text(const SatelliteLayer& layer);

// The grid of a panel count: 1 column for one panel, 2 for up to four, else 3; rows to fit.
struct PanelGrid {
    std::size_t columns = 1;
    std::size_t rows = 1;
};
PanelGrid panel_grid(std::size_t panels);

}  // namespace kelvanor::desk::widgets
