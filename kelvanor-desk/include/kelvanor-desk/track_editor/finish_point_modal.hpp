#pragma once
// Choosing where a new track's laps start: a preview of one outing's GPS trace on which the user
// places the finish point (a press, a drag of its handle, or typed coordinates), while the number
// of complete laps that point gives is counted in the background, 150 ms after the last change.
// "Create" takes the outing's fastest complete lap with that point and opens the track editor on
// it.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk/track_editor/map_paint_key.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace orsolt::ui {
class InputState;
}

namespace kelvanor::desk {

inline constexpr const char* no_gps_points = "This file has no GPS points";
inline constexpr const char* finish_point_missing = "Finish point is missing or invalid";
inline constexpr const char* no_complete_laps = "No complete laps detected with this finish point";
// The quiet time after the last change before the laps are counted.
inline constexpr auto lap_count_delay = std::chrono::milliseconds(150);
// The finish disc drawn on the map: the radius a lap must pass through.
inline constexpr double finish_radius_m = 30.0;

// A point of the earth from two typed texts (surrounding white space ignored); none unless both
// are decimal numbers with |latitude| <= 90 and |longitude| <= 180.
std::optional<telemetry::Point> parse_finish_point(std::string_view latitude,
                                                   std::string_view longitude);
// Fixed-point with seven decimals, as the coordinate inputs show a point.
std::string coordinate_text(double degrees);

// The laps a finish point alone gives the outing (no outline, no sectors besides the finish).
std::vector<telemetry::Lap> laps_with_finish(const telemetry::FileHandle& file,
                                             telemetry::Point finish);
// The same, or none once `cancelled` is raised on the way.
std::optional<std::vector<telemetry::Lap>> laps_with_finish(const telemetry::FileHandle& file,
                                                            telemetry::Point finish,
                                                            const std::atomic<bool>& cancelled);
// The first regular lap, replaced by a later one only when that is strictly shorter (a duration
// that is not a number keeps the lap chosen, whichever side has it); none without a regular lap.
std::optional<telemetry::Lap> fastest_regular_lap(std::vector<telemetry::Lap> laps);

// The equirectangular plane around an origin that the preview draws in, and its inverse.
telemetry::LocalPoint local_of_point(telemetry::Point origin, telemetry::Point point);
// None where the plane has no east-west extent (an origin at a pole).
std::optional<telemetry::Point> point_of_local(telemetry::Point origin, telemetry::LocalPoint at);

// What "Create" does with the lap it found: the track editor opens on it.
using OpenEditorOnLap = std::function<void(const telemetry::Lap& lap, kui::Window&, kui::App&)>;

// The preview's trace on screen, kept while the view, the canvas and the window's scale and rem
// size stay the same.
struct PreviewPaintCache {
    std::optional<MapPaintKey> key;
    std::vector<std::optional<kui::Point>> runs;
    std::size_t builds = 0;
};

class FinishPointModal {
  public:
    FinishPointModal() = default;
    static kui::Entity<FinishPointModal> create(telemetry::FileHandle file, kui::Window& window,
                                                kui::App& app);

    const std::optional<telemetry::Point>& origin() const { return origin_; }
    const std::optional<telemetry::Point>& finish() const { return finish_; }
    // The count of the most recently counted point; none until a first count has ended.
    std::optional<std::size_t> lap_count() const { return lap_count_; }
    bool counting() const { return counting_; }
    bool count_scheduled() const { return debounce_timer_.has_value(); }
    bool dragging() const { return dragging_; }
    const std::optional<kui::Point>& hover() const { return hover_; }
    const std::vector<std::optional<telemetry::LocalPoint>>& local_positions() const {
        return local_positions_;
    }
    const telemetry::FileHandle& file() const { return file_; }
    const kui::Entity<orsolt::ui::InputState>& latitude_input() const { return *latitude_input_; }
    const kui::Entity<orsolt::ui::InputState>& longitude_input() const { return *longitude_input_; }
    const std::shared_ptr<SatelliteLayer>& satellite() const { return satellite_; }
    bool satellite_visible() const { return satellite_visible_; }
    const widgets::TrackMapViewport& viewport() const { return viewport_; }
    widgets::TrackMapViewport& viewport() { return viewport_; }

    // The preview canvas as laid out; the preview maps world metres into its centred square.
    // Stores new bounds and tells whether they differ from those kept.
    bool record_canvas_bounds(kui::Bounds bounds);
    kui::Bounds canvas_bounds() const { return canvas_bounds_; }
    kui::Point world_to_screen(telemetry::LocalPoint world) const;
    telemetry::LocalPoint pointer_to_world(kui::Point position) const;
    // Where the finish point lies on screen; none without an origin or a point.
    std::optional<kui::Point> finish_on_screen() const;

    // A press on the preview outside the handle puts the point under the pointer.
    static void place_at_pointer(const kui::Entity<FinishPointModal>& modal, kui::Point position,
                                 kui::Window& window, kui::App& app);
    // Pointer moves while the handle is held move the point with it.
    static void drag_to_pointer(const kui::Entity<FinishPointModal>& modal, kui::Point position,
                                kui::Window& window, kui::App& app);
    void begin_handle_drag() { dragging_ = true; }
    // A left release anywhere ends a drag; the laps are counted for where it ended.
    static void end_handle_drag(const kui::Entity<FinishPointModal>& modal, kui::App& app);
    bool set_hover(kui::Point position);
    bool clear_hover();
    // The coordinate inputs changed: a valid pair becomes the point, anything else clears it.
    static void coordinates_edited(const kui::Entity<FinishPointModal>& modal, kui::App& app);
    // Counts again 150 ms after the last call; nothing while the handle is dragged.
    static void schedule_lap_count(const kui::Entity<FinishPointModal>& modal, kui::App& app);
    // Switches the imagery; without GPS points it cannot be switched on (a warning instead).
    static bool toggle_satellite(const kui::Entity<FinishPointModal>& modal, kui::Window& window,
                                 kui::App& app);

    // Finds the fastest complete lap in the background; when there is one, the dialog closes and
    // `open_editor` gets the lap, else the window says why. Independent of the dialog's life.
    static void create_track(const kui::Entity<FinishPointModal>& modal, kui::Window& window,
                             kui::App& app, OpenEditorOnLap open_editor);

    kui::AnyElement render(kui::Window& window, kui::Context<FinishPointModal>& cx);
    // Painting fills it; how often it was rebuilt.
    PreviewPaintCache& paint_cache() const { return paint_cache_; }

  private:
    static void start_count(const kui::WeakEntity<FinishPointModal>& modal, kui::App& app);
    void write_inputs(telemetry::Point point, kui::Window& window, kui::App& app);
    static void move_to_pointer(const kui::Entity<FinishPointModal>& modal, kui::Point position,
                                kui::Window& window, kui::App& app);

    std::optional<telemetry::Point> origin_;
    widgets::TrackMapViewport viewport_;
    kui::Bounds canvas_bounds_{};
    std::shared_ptr<SatelliteLayer> satellite_;
    bool satellite_visible_ = false;
    std::optional<telemetry::Point> finish_;
    std::vector<std::optional<telemetry::LocalPoint>> local_positions_;
    std::optional<std::uint64_t> debounce_timer_;
    telemetry::FileHandle file_;
    std::optional<kui::Entity<orsolt::ui::InputState>> latitude_input_;
    std::optional<kui::Entity<orsolt::ui::InputState>> longitude_input_;
    // The texts this dialog wrote into the inputs: their change events are its own.
    std::pair<std::string, std::string> written_texts_;
    std::vector<kui::Subscription> subscriptions_;
    std::optional<std::size_t> lap_count_;
    // Only the newest count is kept: an older one that ends later is dropped.
    std::uint64_t count_generation_ = 0;
    // Raised when a newer count starts or the dialog goes, so that one count at most runs.
    std::shared_ptr<std::atomic<bool>> count_cancelled_;
    bool counting_ = false;
    std::optional<kui::Point> hover_;
    bool dragging_ = false;
    mutable PreviewPaintCache paint_cache_;
};

// The status line beside "Create": "Select a finish point" without a point, the last count, or
// "Detecting laps..." until a first count ends.
std::string finish_point_status(const FinishPointModal& modal);

}  // namespace kelvanor::desk
