#pragma once
// The track editor: the outline being edited (fixed for the editor's life), its sector rows (the
// first is the start/finish line), the name and the rotation, the map's viewport and the pointer
// state over it (the outline point under the pointer, the handle being dragged, the row under the
// pointer), whether a save is running and the file that plain Save writes to. The writing of the
// file belongs to the background save that its opener supplies.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/track_editor/editor_outline.hpp"
#include "kelvanor-desk/track_editor/map_paint_key.hpp"
#include "kelvanor-desk/track_editor/pedal_states.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/track_editor/sector_entries.hpp"
#include "kelvanor-desk/track_editor/sector_position_inputs.hpp"
#include "kelvanor-desk/track_editor/track_save.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {

class TrackEditor;

struct TrackSaveRequest {
    bool save_as = false;
    std::optional<std::filesystem::path> track_file;  // the file plain Save writes to
    std::string track_name;
    // The track as it was when Save was pressed.
    std::shared_ptr<const TrackSaveSnapshot> snapshot;
};

// Starts writing the track off the UI thread. When it ends, the save reports back on the UI
// thread through TrackEditor::finish_save with the editor and the window it was given.
using TrackSaveStarter = std::function<void(TrackSaveRequest request, kui::WindowHandle window,
                                            kui::WeakEntity<TrackEditor> editor, kui::App& app)>;

// How the opened sectors find their outline points: a track's own sectors by the nearest point
// (they rarely start exactly on one), sectors suggested from a lap by the point of the lap's
// trace they were taken from.
enum class SectorPlacement : std::uint8_t { nearest_point, on_trace };

// What the editor's two entry points prepare: a new track from loaded data, or a track file.
struct PreparedTrackEditor {
    std::string track_name;
    bool editing_existing_track = false;
    std::optional<std::filesystem::path> track_file;
    TrackSaveStarter start_save;
    EditorOutline outline;
    // Made when the dialog opens: one row per sector of the opened track, else "S1" at point 0.
    std::vector<telemetry::Sector> sectors;
    SectorPlacement sector_placement = SectorPlacement::nearest_point;
    double rotation_degrees = 0.0;
    std::vector<telemetry::PreservedSection> extra_sections;
    std::vector<TrackCuePoint> markers;  // sorted by distance
    // One per outline point when a recorded lap gave them; empty: no pedal information.
    std::vector<PedalState> pedal_states;
};

// An editor over a track's outline and sectors, starting at its finish point.
PreparedTrackEditor prepare_track_editor(const telemetry::Track& track,
                                         std::optional<std::filesystem::path> track_file,
                                         bool editing_existing_track);

inline constexpr const char* track_name_required = "Track name is required";

// The outline's strokes as last built: runs of segments of one colour and width on screen, kept
// while the view, the window's scale and rem size, the focused sector and the rows stay the same.
struct OutlinePaintCache {
    struct Run {
        std::vector<std::optional<kui::Point>> points;
        kui::Hsla colour;
        float width = 0.0F;
    };
    std::optional<MapPaintKey> key;
    std::optional<std::size_t> focused;
    std::vector<std::uint64_t> rows;
    std::vector<Run> runs;
    std::size_t builds = 0;
};

class TrackEditor {
  public:
    explicit TrackEditor(PreparedTrackEditor prepared);
    // The name input and the sector rows need the window: made once the editor is an entity.
    static kui::Entity<TrackEditor> create(PreparedTrackEditor prepared, kui::Window& window,
                                           kui::App& app);

    bool save_in_progress() const { return save_in_progress_; }
    const std::optional<std::filesystem::path>& track_file() const { return track_file_; }
    bool editing_existing_track() const { return editing_existing_track_; }
    // The name input's text when the editor has one.
    std::string track_name(const kui::App& app) const;
    const std::string& track_name() const { return track_name_; }
    const std::optional<kui::Entity<orsolt::ui::InputState>>& name_input() const {
        return name_input_;
    }

    const EditorOutline& outline() const { return outline_; }
    const std::vector<EditorSectorEntry>& sectors() const { return sectors_; }
    double rotation_degrees() const { return rotation_degrees_; }
    const std::vector<TrackCuePoint>& markers() const { return markers_; }
    // The pedal state at an outline point (unknown without pedal information).
    PedalState pedal_state(std::size_t point) const {
        return point < pedal_states_.size() ? pedal_states_[point] : PedalState{};
    }
    const widgets::TrackMapViewport& viewport() const { return viewport_; }
    widgets::TrackMapViewport& viewport() { return viewport_; }
    std::optional<std::size_t> hovered_point() const { return hovered_point_; }
    std::optional<std::size_t> dragged_row() const { return dragged_row_; }
    std::optional<std::uint64_t> hovered_row() const { return hovered_row_; }

    // The map area as last laid out; the canvas maps world metres into its centred square.
    void set_canvas_bounds(kui::Bounds bounds) { canvas_bounds_ = bounds; }
    // Keeps the map area laid out for this frame; answers whether it differs from the one kept
    // (a NaN component always differs). The handles and the hover dot are placed from the kept
    // area while the editor renders, so new bounds want the editor rendered again.
    bool record_map_bounds(kui::Bounds bounds);
    kui::Bounds canvas_bounds() const { return canvas_bounds_; }
    kui::Point world_to_screen(widgets::Vec2 world) const;
    widgets::Vec2 pointer_to_world(kui::Point position) const;

    // Row edits. `row` must name a row. Moving a row keeps the rows after the first in lap
    // order and returns where the row now stands.
    std::size_t set_sector_point(std::size_t row, std::uint64_t point);
    void remove_sector(std::size_t row);
    // Inserts a row at its place in lap order; nothing on an empty outline or without rows.
    std::optional<std::size_t> add_sector(std::uint64_t point,
                                          kui::Entity<orsolt::ui::InputState> name);
    // A press on the map: a new row "S{n + 1}" at the nearest outline point, its name focused
    // and selected.
    static void add_sector_at(const kui::Entity<TrackEditor>& editor, kui::Point position,
                              kui::Window& window, kui::App& app);

    // Pointer state; each returns whether the editor changed.
    bool hover_at(kui::Point position);
    void pick_row(std::size_t row) { dragged_row_ = row; }
    bool drag_sector_to_pointer(kui::Point position);
    void release_row() { dragged_row_.reset(); }
    bool hover_row(std::uint64_t row, bool hovered);

    // Satellite imagery: absent without a maps proxy; shown only when switched on.
    const std::shared_ptr<SatelliteLayer>& satellite() const { return satellite_; }
    bool satellite_visible() const { return satellite_visible_; }
    // Switches the imagery; without GPS points it cannot be switched on (false, with the
    // warning pushed on the window).
    static bool toggle_satellite(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                 kui::App& app);

    // Turns the map to degrees brought into (-180, 180], kept as given (an opened track's
    // rotation survives a save); false when the map already stood so.
    bool set_rotation(double degrees);
    bool auto_rotate();
    // The slider (0..360, whole degrees) that turns the map; its moves become the rotation.
    const std::optional<kui::Entity<orsolt::ui::SliderState>>& rotation_slider() const {
        return rotation_slider_;
    }
    // Puts the slider where the rotation is, after a change that did not come from it.
    void sync_rotation_slider(kui::App& app) const;

    // The save snapshot and whether the editor still shows what it holds.
    TrackSaveSnapshot snapshot(const kui::App& app) const;
    bool matches(const TrackSaveSnapshot& snapshot, const kui::App& app) const;

    // Nothing while a save runs; a name that is blank after trimming is refused with
    // "Track name is required"; otherwise the save starts in the background.
    static void save(const kui::Entity<TrackEditor>& editor, bool save_as, kui::Window& window,
                     kui::App& app);
    // The save ended without writing (dialog cancelled, or the dialogs moved meanwhile).
    static void abandon_save(const kui::WeakEntity<TrackEditor>& editor, kui::App& app);
    // The background save has ended. A written file becomes the track file and the editor's
    // dialog (the window's top dialog) closes; a failure is told in the window and the editor
    // stays as it was. With `keep_open` the file was written but the editor or the workspace
    // moved on meanwhile: the editor stays open and says that the newer changes were kept.
    static void finish_save(const kui::WeakEntity<TrackEditor>& editor,
                            std::expected<std::filesystem::path, std::string> result,
                            kui::WindowHandle window, kui::App& app, bool keep_open = false);

    // The position form of a row: the three inputs edit that row while it is open.
    const std::optional<SectorPositionInputs>& position_inputs() const { return position_inputs_; }
    // The row whose position form is open, if it still exists.
    std::optional<std::size_t> position_row() const;
    static void open_position_form(const kui::Entity<TrackEditor>& editor, std::size_t row,
                                   kui::Window& window, kui::App& app);
    static void close_position_form(const kui::Entity<TrackEditor>& editor, kui::App& app);
    // Writes the target row's lap distance and coordinates into the inputs.
    void refresh_position_inputs(kui::Window& window, kui::App& app);
    static void apply_lap_distance(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                   kui::App& app);
    static void apply_coordinates(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                  kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<TrackEditor>& cx);
    // Painting fills it; how often it was rebuilt.
    OutlinePaintCache& paint_cache() const { return paint_cache_; }

  private:
    static void on_position_input_event(const kui::Entity<TrackEditor>& editor, PositionInput which,
                                        int event_kind, kui::Window& window, kui::App& app);
    static void make_position_inputs(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                     kui::App& app);

    std::string track_name_;
    bool editing_existing_track_ = false;
    std::optional<std::filesystem::path> track_file_;
    TrackSaveStarter start_save_;
    bool save_in_progress_ = false;
    std::optional<kui::Entity<orsolt::ui::InputState>> name_input_;
    EditorOutline outline_;
    std::vector<telemetry::Sector> opened_sectors_;
    SectorPlacement sector_placement_ = SectorPlacement::nearest_point;
    std::vector<EditorSectorEntry> sectors_;
    double rotation_degrees_ = 0.0;
    std::optional<kui::Entity<orsolt::ui::SliderState>> rotation_slider_;
    kui::Subscription rotation_changes_;
    std::vector<telemetry::PreservedSection> extra_sections_;
    std::vector<TrackCuePoint> markers_;
    std::vector<PedalState> pedal_states_;
    widgets::TrackMapViewport viewport_;
    kui::Bounds canvas_bounds_{};
    std::optional<std::size_t> hovered_point_;
    std::optional<std::size_t> dragged_row_;
    std::optional<std::uint64_t> hovered_row_;
    std::shared_ptr<SatelliteLayer> satellite_;
    bool satellite_visible_ = false;
    std::optional<SectorPositionInputs> position_inputs_;
    mutable OutlinePaintCache paint_cache_;
};

}  // namespace kelvanor::desk
