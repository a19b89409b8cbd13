/*
 * Holds the state of one track being edited (outline, sector rows, map view, rotation, running
 * save) and the operations that change it. Plain data is gathered first, the constructor takes it
 * over, and create then adds the parts that need a window, such as text fields and the slider.
 * Pointer operations go from screen to world coordinates, then to the nearest outline point, and
 * many report whether anything changed so that the caller can redraw only then. A save works on a
 * snapshot and marks the editor as saving until finish_save or abandon_save clears the mark.
 */
#include "kelvanor-desk/track_editor/track_editor.hpp"

#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/track_editor/long_axis_angle.hpp"
#include "kelvanor-desk/track_editor/sector_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"

#include <algorithm>

#include <string_view>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

// East becomes x and north becomes y, so a world position from pointer_to_world can be handed
// straight to the outline's nearest_point.
std::vector<widgets::Vec2> world_points(const EditorOutline& outline) {
    std::vector<widgets::Vec2> points;
    points.reserve(outline.projected.size());
    for (const auto& p : outline.projected)
        points.push_back({p.east, p.north});
    return points;
}

kui::Entity<orsolt::ui::InputState> text_input(std::string text, std::string placeholder,
                                               kui::Window& window, kui::App& app) {
    return app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
        return orsolt::ui::InputState::make(window, cx)
            .placeholder(std::move(placeholder))
            .default_value(std::move(text));
    });
}

// Rows of the opened sectors, placed on the outline as `placement` says; unnamed ones "S{n}".
// An outline without points, or a track without sectors, opens with one row "S1" at point 0.
std::vector<EditorSectorEntry> rows_of_sectors(std::span<const telemetry::Sector> sectors,
                                               SectorPlacement placement,
                                               const EditorOutline& outline, kui::Window& window,
                                               kui::App& app) {
    // The rows must not start out empty: the position code reads the first row's start, and
    // add_sector refuses to work without a row.
    if (sectors.empty() || outline.projected.empty() || !outline.origin) {
        std::vector<EditorSectorEntry> rows;
        rows.push_back({text_input("S1", "", window, app), 0});
        return rows;
    }
    if (placement == SectorPlacement::on_trace)
        return sector_rows_from_track(sectors, *outline.points, window, app);
    return track_editor_sector_entries(sectors, *outline.origin, outline.projected, window, app);
}

}  // namespace

// Needs neither window nor app, so it makes no input fields. It leaves the markers, pedal states,
// sector placement and save starter at their defaults.
PreparedTrackEditor prepare_track_editor(const telemetry::Track& track,
                                         std::optional<std::filesystem::path> track_file,
                                         bool editing_existing_track) {
    PreparedTrackEditor prepared;
    prepared.track_name = track.name();
    prepared.editing_existing_track = editing_existing_track;
    prepared.track_file = std::move(track_file);
    prepared.outline = build_editor_outline(track.points());
    telemetry::module_logger("kelvanor_desk::track_editor")
        ->info("gps_points: {}", track.points().size());
    prepared.sectors = track.sectors();
    prepared.rotation_degrees = track.rotation();
    prepared.extra_sections = track.preserved_sections();
    return prepared;
}

TrackEditor::TrackEditor(PreparedTrackEditor prepared)
    : track_name_(std::move(prepared.track_name)),
      editing_existing_track_(prepared.editing_existing_track),
      track_file_(std::move(prepared.track_file)),
      start_save_(std::move(prepared.start_save)),
      outline_(std::move(prepared.outline)),
      opened_sectors_(std::move(prepared.sectors)),
      sector_placement_(prepared.sector_placement),
      extra_sections_(std::move(prepared.extra_sections)),
      markers_(std::move(prepared.markers)) {
    // Pedal states are only used when there is exactly one per outline point.
    if (prepared.pedal_states.size() == outline_.size())
        pedal_states_ = std::move(prepared.pedal_states);
    // Reads the member, because prepared.outline has already been moved from.
    const auto points = world_points(outline_);
    // The viewport has to be built before set_rotation, which stores the turn in it; building it
    // afterwards would discard the turn.
    viewport_ = widgets::TrackMapViewport::with_points(points);
    set_rotation(prepared.rotation_degrees);
}

// The editor entity comes first, then the fields and the slider made from its data, and a single
// update at the end installs them all. Until that update the editor has no rows and no name field.
kui::Entity<TrackEditor> TrackEditor::create(PreparedTrackEditor prepared, kui::Window& window,
                                             kui::App& app) {
    auto editor = app.new_entity_with(TrackEditor(std::move(prepared)));
    const TrackEditor& self = app.read(editor);
    const std::string opened_name = self.track_name_;
    const std::vector<telemetry::Sector> sectors = self.opened_sectors_;
    auto name = text_input(opened_name, "Track name", window, app);
    auto rows = rows_of_sectors(sectors, self.sector_placement_, self.outline_, window, app);
    auto slider = app.new_entity_with(
        orsolt::ui::SliderState{}.min(0.0F).max(360.0F).step(1.0F).default_value(
            orsolt::ui::SliderValue::single(rotation_slider_value(self.rotation_degrees_))));
    // The subscription is stored in the editor, so it holds the editor weakly and does not keep it
    // alive.
    auto changes = app.subscribe<orsolt::ui::SliderEvent>(
        slider, [weak = editor.downgrade()](const auto&, const orsolt::ui::SliderEvent& event,
                                            kui::App& a) {
            if (event.kind != orsolt::ui::SliderEvent::Kind::Change)
                return;
            (void)a.update(weak, [&](TrackEditor& e, kui::Context<TrackEditor>& cx) {
                // The slider turns the map in whole degrees; the editor is told of every move.
                (void)e.set_rotation(whole_rotation(event.value.end));
                cx.notify();
            });
        });
    app.update(editor, [&](TrackEditor& e, kui::Context<TrackEditor>&) {
        e.rotation_slider_ = std::move(slider);
        e.rotation_changes_ = std::move(changes);
        e.name_input_ = std::move(name);
        e.satellite_ = make_satellite_layer(app);
        e.sectors_ = std::move(rows);
        // The opened sectors served only to build the rows; from here on sectors_ is the one list
        // that is edited and saved.
        e.opened_sectors_.clear();
    });
    return editor;
}

// Once the field exists its text is the name; track_name_ keeps the name the track was opened
// with.
std::string TrackEditor::track_name(const kui::App& app) const {
    return name_input_ ? app.read(*name_input_).text() : track_name_;
}

// These bounds are what the screen conversions below work with, so they have to follow the canvas
// whenever it moves or changes size.
bool TrackEditor::record_map_bounds(kui::Bounds bounds) {
    const kui::Bounds& kept = canvas_bounds_;
    // `==` is false for a NaN, so such bounds never count as the same.
    const bool same = kept.origin.x == bounds.origin.x && kept.origin.y == bounds.origin.y &&
                      kept.size.width == bounds.size.width &&
                      kept.size.height == bounds.size.height;
    if (same)
        return false;
    canvas_bounds_ = bounds;
    return true;
}

// Goes through the viewport's unit space: the world transform first, then the fit to the canvas.
// pointer_to_world undoes the two steps in reverse order, so a change to one needs its counterpart
// in the other.
kui::Point TrackEditor::world_to_screen(widgets::Vec2 world) const {
    return viewport_.unit_to_screen(viewport_.world_to_unit().apply(world), canvas_bounds_);
}

widgets::Vec2 TrackEditor::pointer_to_world(kui::Point position) const {
    return viewport_.unit_to_world().apply(viewport_.screen_to_unit(position, canvas_bounds_));
}

// Moving a start can reorder the rows, so a caller that keeps an index has to go on with the
// returned one.
std::size_t TrackEditor::set_sector_point(std::size_t row, std::uint64_t point) {
    return desk::set_sector_point(sectors_, row, point, outline_.size());
}

// The row must exist. Neither that nor the rule that row 0 stays is checked here; the list's
// remove button checks both before calling.
void TrackEditor::remove_sector(std::size_t row) {
    sectors_.erase(sectors_.begin() + static_cast<std::ptrdiff_t>(row));
    // Removing an earlier row shifts the dragged one down: with row 3 dragged, removing row 1
    // makes it row 2.
    if (dragged_row_ && row < *dragged_row_)
        --*dragged_row_;
}

// Inserts after the row the point falls behind and returns the new index. The check for rows comes
// first because sector_insertion_index needs at least one.
std::optional<std::size_t> TrackEditor::add_sector(std::uint64_t point,
                                                   kui::Entity<orsolt::ui::InputState> name) {
    if (sectors_.empty() || outline_.size() == 0)
        return std::nullopt;
    const std::size_t at = sector_insertion_index(sectors_, point);
    sectors_.insert(sectors_.begin() + static_cast<std::ptrdiff_t>(at),
                    EditorSectorEntry{std::move(name), point});
    return at;
}

void TrackEditor::add_sector_at(const kui::Entity<TrackEditor>& editor, kui::Point position,
                                kui::Window& window, kui::App& app) {
    const TrackEditor& self = app.read(editor);
    const auto world = self.pointer_to_world(position);
    const auto point = self.outline_.nearest_point({world.x, world.y});
    // Checked before the name field is made, so that a click that cannot add a sector creates
    // nothing and leaves the focus alone.
    if (!point || self.sectors_.empty())
        return;
    auto name = text_input(added_sector_name(self.sectors_.size()), "", window, app);
    app.update(editor, [&](TrackEditor& e, kui::Context<TrackEditor>& cx) {
        e.add_sector(*point, name);
        cx.notify();
    });
    // The new name takes the focus with its text selected, so typing replaces the suggested name,
    // such as "S4" when there were three rows.
    window.focus(app.read(name).focus_handle);
    app.update(name, [](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
        input.select_all(cx);
    });
}

// Compares nearest points, not pointer positions, so moving the pointer without reaching another
// point reports no change. Going from a point to none counts as a change.
bool TrackEditor::hover_at(kui::Point position) {
    const auto world = pointer_to_world(position);
    const auto point = outline_.nearest_point({world.x, world.y});
    if (point == hovered_point_)
        return false;
    hovered_point_ = point;
    return true;
}

bool TrackEditor::drag_sector_to_pointer(kui::Point position) {
    if (!dragged_row_ || *dragged_row_ >= sectors_.size())
        return false;
    const auto world = pointer_to_world(position);
    const auto point = outline_.nearest_point({world.x, world.y});
    if (!point || *point == sectors_[*dragged_row_].start_sample)
        return false;
    // The drag has to follow the sector when it passes another one. With starts 0, 100 and 200 on
    // 1000 points, dragging row 1 to 250 makes it row 2; with the old index the next move would
    // drag the other sector.
    dragged_row_ = set_sector_point(*dragged_row_, *point);
    return true;
}

// The row is named by its sector's id. A leave counts only while that sector is still the hovered
// one, so entering the next row before leaving the last keeps the new one.
bool TrackEditor::hover_row(std::uint64_t row, bool hovered) {
    if (hovered && hovered_row_ != row) {
        hovered_row_ = row;
        return true;
    }
    if (!hovered && hovered_row_ == row) {
        hovered_row_.reset();
        return true;
    }
    return false;
}

bool TrackEditor::toggle_satellite(const kui::Entity<TrackEditor>& editor, kui::Window& window,
                                   kui::App& app) {
    const TrackEditor& self = app.read(editor);
    if (!self.satellite_)
        return false;
    // The origin is needed only for switching the imagery on; switching it off works without one.
    if (!self.satellite_visible_ && !self.outline_.origin) {
        root::show_warning_notification(window.handle(), app,
                                        "GPS data is required before enabling satellite imagery");
        return false;
    }
    app.update(editor, [](TrackEditor& e, kui::Context<TrackEditor>& cx) {
        e.satellite_visible_ = !e.satellite_visible_;
        cx.notify();
    });
    return true;
}

// Sets both copies of the rotation: rotation_degrees_, which the snapshot saves, and the
// viewport's turn, which places the map on screen. The result tells only whether the viewport
// turned.
bool TrackEditor::set_rotation(double degrees) {
    const double rotation = half_circle_rotation(degrees);
    rotation_degrees_ = rotation;  // kept as given even where the viewport's turn stays the same
    return viewport_.set_rotation(rotation);
}

// Brings the slider in line with a rotation set by other means, such as auto_rotate. Before create
// has installed the slider there is nothing to do, and a slider already at the value is not
// updated.
void TrackEditor::sync_rotation_slider(kui::App& app) const {
    if (!rotation_slider_)
        return;
    const float value = rotation_slider_value(rotation_degrees_);
    if (app.read(*rotation_slider_).value().end == value)
        return;
    app.update(*rotation_slider_,
               [&](orsolt::ui::SliderState& slider, kui::Context<orsolt::ui::SliderState>& cx) {
                   slider.set_value(orsolt::ui::SliderValue::single(value), cx);
               });
}

// Without a long axis to go by, the rotation stays as it is and the result is false.
bool TrackEditor::auto_rotate() {
    const auto angle = long_axis_angle(outline_.projected);
    return angle && set_rotation(*angle);
}

// Takes the name from the text field, so what is saved is what has been typed, not the name the
// track was opened with.
TrackSaveSnapshot TrackEditor::snapshot(const kui::App& app) const {
    return {.name = track_name(app),
            .sectors = sector_save_entries(sectors_, app),
            .extra_sections = extra_sections_,
            .points = outline_.points,
            .rotation_degrees = rotation_degrees_};
}

// Tells whether the editor still holds what a snapshot captured. A value that becomes editable and
// part of the snapshot has to be compared here too, or an edit made during a save would go
// unnoticed.
bool TrackEditor::matches(const TrackSaveSnapshot& snapshot, const kui::App& app) const {
    return snapshot.points == outline_.points && snapshot.rotation_degrees == rotation_degrees_ &&
           snapshot.name == track_name(app) &&
           snapshot.sectors == sector_save_entries(sectors_, app);
}

// Captures the state, claims the save inside an update, and shows the message or starts the work
// after it. While a save is running, a second call does nothing and shows no message.
void TrackEditor::save(const kui::Entity<TrackEditor>& editor, bool save_as, kui::Window& window,
                       kui::App& app) {
    std::optional<TrackSaveRequest> request;
    TrackSaveStarter start;
    bool unnamed = false;
    auto snapshot = std::make_shared<const TrackSaveSnapshot>(app.read(editor).snapshot(app));
    app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        if (self.save_in_progress_)
            return;
        // Tested before the mark is set, so a refused name does not leave the editor stuck as
        // saving.
        if (telemetry::utf8::is_blank(snapshot->name)) {
            unnamed = true;
            return;
        }
        // Stays set after this function returns. The starter's work has to end in finish_save or
        // abandon_save, or no further save could begin.
        self.save_in_progress_ = true;
        request = TrackSaveRequest{.save_as = save_as,
                                   .track_file = self.track_file_,
                                   .track_name = snapshot->name,
                                   .snapshot = snapshot};
        start = self.start_save_;
        cx.notify();
    });
    if (unnamed) {
        root::show_error_notification(window, app, track_name_required);
        return;
    }
    // Started outside the editor's update, so the starter may read or update the editor.
    if (request && start)
        start(std::move(*request), window.handle(), editor.downgrade(), app);
}

// Ends a save without a result: the mark is cleared so that saving works again, the track file
// stays the same and no message appears.
void TrackEditor::abandon_save(const kui::WeakEntity<TrackEditor>& editor, kui::App& app) {
    (void)app.update(editor, [](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        self.save_in_progress_ = false;
        cx.notify();
    });
}

void TrackEditor::finish_save(const kui::WeakEntity<TrackEditor>& editor,
                              std::expected<std::filesystem::path, std::string> result,
                              kui::WindowHandle window, kui::App& app, bool keep_open) {
    // The result is empty when the editor no longer exists; that is tested further down, after a
    // failure has been reported.
    auto updated = app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        self.save_in_progress_ = false;
        // The next request carries this path as its track file. A failed save keeps the earlier
        // path.
        if (result)
            self.track_file_ = *result;
        cx.notify();
    });
    // A failed save is told once, in the window, even when its editor has closed meanwhile.
    if (!result) {
        root::show_error_notification(window, app, could_not_save_track + result.error());
        return;
    }
    if (!updated)
        return;
    // With keep_open the dialog stays and a message confirms the save; otherwise the top dialog of
    // the window is closed.
    if (keep_open) {
        root::show_success_notification(window, app, track_saved_changes_kept);
        return;
    }
    // A window closed meanwhile has no dialog left to close.
    (void)app.update_window(
        window, [](kui::Window& w, kui::App& a) { orsolt::ui::close_top_dialog(w, a); });
}

}  // namespace kelvanor::desk
