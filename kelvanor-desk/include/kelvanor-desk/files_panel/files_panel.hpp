#pragma once
// The files panel: the side panel of the main window that lists the loaded outings with their
// lap tables. One FilesPanel entity exists per run; the FilesPanelEntity global holds a weak
// handle to it so that the load and track commands and the selection can reach the outings.
//
// It also keeps what is computed over all enabled outings together: the best lap time, the
// best time of every sector of the current track and the global optimal lap. Every change of
// the outing catalog (an outing added or closed, its laps or enabled flag changed) advances
// catalog_revision and schedules one settle pass that recomputes them in the background; a
// result is applied only when the revision did not move meanwhile, else the pass runs again.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

struct LapDetailsTable;

inline constexpr const char* files_panel_load_label = "Load Data";
inline constexpr const char* files_panel_drop_hint = "... or drag-and-drop a file here";
inline constexpr const char* files_panel_collapse_tooltip = "Hide data files";

// What the panel emits when its loaded files or their state change (the outings, their laps and
// enabled flags, their order, and what is computed over them): `file_loaded` when the load-file
// command appended a newly loaded file, `files_replaced` when a track change replaced the loaded
// files by their prepared versions, `changed` for every other change. What only the panel's view
// shows (which outing the pointer is over) notifies it without an event.
enum class FilesPanelEvent : std::uint8_t { changed, file_loaded, files_replaced };

struct FilesPanel {
    // Shortest completed regular lap over all enabled outings, seconds.
    std::optional<double> best_lap_time{};
    std::vector<kui::Entity<LoadedOuting>> outings{};  // panel order
    // One per sector of the current track.
    std::vector<std::optional<double>> best_sector_times{};
    kui::Entity<OptimalLapEntity> global_optimal_lap;
    // The lap details table the panel shows in its dialog; made on its first opening and kept,
    // so it opens again as the user left it.
    std::optional<kui::Entity<LapDetailsTable>> lap_details{};
    std::uint64_t catalog_revision = 0;
    std::optional<kui::EntityId> hovered_outing{};
    bool settling = false;
    bool hovered = false;
    // The track generation the outings' laps were last detected for. A track installed
    // elsewhere shows as a newer generation at the next frame and the laps follow it.
    std::uint64_t seen_track_generation = 0;

    kui::AnyElement render(kui::Window& window, kui::Context<FilesPanel>& cx);
};

struct FilesPanelEntity {
    kui::WeakEntity<FilesPanel> entity;
};

// Creates the one panel and installs FilesPanelEntity. The caller keeps the strong handle.
kui::Entity<FilesPanel> create_files_panel(kui::App& app);
// The panel, while it lives.
std::optional<kui::Entity<FilesPanel>> files_panel(const kui::App& app);
// Whether the panel has a lap to show details for: a loaded outing lists a lap, or the global
// optimal lap exists.
bool has_lap_details(const FilesPanel& panel, const kui::App& app);

// Appends an outing, gives it its colour slot in the selection and marks the catalog changed,
// emitting `event`.
void add_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx, kui::Entity<LoadedOuting> outing,
                FilesPanelEvent event = FilesPanelEvent::changed);
// What was computed together with an outing prepared ahead, over the loaded outings' laps and
// its own: the bests and the global optimal lap.
struct PreparedPanelTotals {
    std::optional<double> best_lap_time{};
    std::vector<std::optional<double>> best_sector_times{};
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> global_optimal{};
};
// The same as add_outing for such an outing, a newly loaded file: the panel takes the totals
// over at once, with the global optimal lap stored in its own entity (which the selection and the
// tables hold), and computes nothing again. A pass computing them already runs again for the new
// catalog.
void add_prepared_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx,
                         kui::Entity<LoadedOuting> outing, PreparedPanelTotals totals);
// The outings' laps were replaced together with bests worked out over the new laps (the global
// optimal lap's new holder is installed with them): the catalog moves on, emitting `event`, and
// the panel takes the bests over without computing them again.
void take_prepared_bests(FilesPanel& panel, kui::Context<FilesPanel>& cx,
                         std::optional<double> best_lap_time,
                         std::vector<std::optional<double>> best_sector_times,
                         FilesPanelEvent event);
// Removes the outing and its selected laps. An id not in the list still drops its selected laps
// and marks the catalog changed.
void close_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx, kui::EntityId outing);
// Enables or disables an outing: a disabled outing's laps leave the selection and its table
// folds away.
void set_outing_enabled(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool enabled);
// An outing restored with a workspace takes the flags it was saved with: whether it takes part
// in the views and whether its lap table is open. Not a change of the workspace.
void restore_outing_flags(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool enabled,
                          bool expanded);
// catalog_revision + 1, a settle pass scheduled unless one is, and `event` emitted.
void mark_changed(FilesPanel& panel, kui::Context<FilesPanel>& cx,
                  FilesPanelEvent event = FilesPanelEvent::changed);

}  // namespace kelvanor::desk
