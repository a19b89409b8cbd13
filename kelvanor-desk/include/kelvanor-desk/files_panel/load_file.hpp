#pragma once
// Loading a telemetry file into the files panel: the analysis worker reads the file and finds its
// laps against the current track (worker_file_read.hpp), so no frame waits for it and a damaged
// file cannot end the window; the new outing is added to the panel on the UI thread. `done` gets
// the outing, or the reader's error text for a notification (nothing is added then).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using LoadFileResult = std::expected<kui::Entity<LoadedOuting>, std::string>;
using LoadFileDone = std::function<void(LoadFileResult)>;

inline constexpr const char* files_panel_missing_message = "The files panel is not open.";

void load_telemetry_file(kui::App& app, std::filesystem::path path, LoadFileDone done = {});
// The same for a file read already (by the caller's own check of it): only its laps are
// detected in the background.
void add_telemetry_outing(kui::App& app, telemetry::FileHandle file, std::filesystem::path path,
                          LoadFileDone done = {});
struct OutingToAdd {
    telemetry::FileHandle file;
    std::filesystem::path path;
    // The laps found as the file was read; the outing keeps them while the track they were
    // found against is still the current one.
    std::optional<DetectedLaps> laps{};
};
// The person's own opening of files read already: their laps (unless read with them for the
// current track) are detected side by side in the background, and the outings join the panel in the
// order given, each once those before it have joined (or failed); `done` runs once per file, in
// that order. Before each outing shows, the window's lap tables of every outing's laps compute its
// laps, a few steps per turn of the loop, so they never list it without them. When they cannot (too
// many laps to compute ahead, a table changed or opened for editing meanwhile) the outing shows all
// the same and those tables compute its laps as they draw.
void open_telemetry_outings(kui::App& app, kui::WindowHandle window,
                            std::vector<OutingToAdd> outings, LoadFileDone done = {});

// A file read and its laps detected, not yet in the panel: what an assistant's file attachment
// holds until its commit.
struct ReadTelemetryOuting {
    telemetry::FileHandle file;
    std::vector<telemetry::LapPtr> laps{};
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal{};
    std::uint64_t track_generation = 0;  // of the track the laps were detected against
    bool far_from_track = false;         // recorded far from that track, so without laps
};
using ReadTelemetryResult = std::expected<ReadTelemetryOuting, std::string>;

// The read outing joins the panel (on the UI thread); when the track changed since it was read,
// its laps are detected again for the new one.
LoadFileResult add_read_outing(kui::App& app, ReadTelemetryOuting read, std::filesystem::path path);

inline constexpr std::size_t attached_visible_laps_limit = 128;

// The laps the panel lists for these outings: each outing's laps and its optimal lap.
std::size_t listed_lap_count(const kui::App& app,
                             const std::vector<kui::Entity<LoadedOuting>>& outings);
// The laps of the panel's enabled outings, those the tables of every outing's laps show (the
// optimal lap across the outings apart): a disabled outing's laps are in none of them.
std::size_t shown_lap_count(const kui::App& app, const FilesPanel& panel);
inline constexpr const char* visible_laps_exceeded_message =
    "File attachment exceeds 128 visible laps or 256 prepared table/lap caches.";

// For an import that prepares the views for the outing before it shows: the outing is made with
// its laps but joins no panel, then joins it (on the UI thread). An import the analysis worker
// prepared is made a step at a time (prepared_outing_build.hpp). When the track changed since the
// file was read, its laps are detected again for the new one once it shows.
struct BuiltOuting {
    kui::Entity<LoadedOuting> outing;
    // The track changed since the file was read: its laps are detected again once it shows.
    bool track_moved = false;
    // The panel's totals computed with the outing, taken over as it joins; none to compute them.
    std::optional<PreparedPanelTotals> totals{};
};
using BuildOutingResult = std::expected<BuiltOuting, std::string>;
BuildOutingResult build_read_outing(kui::App& app, ReadTelemetryOuting read,
                                    std::filesystem::path path);
LoadFileResult show_built_outing(kui::App& app, BuiltOuting built);

}  // namespace kelvanor::desk
