#pragma once
// The laps of a loaded outing: detected from its telemetry against the current track (or, with
// none, against the file's own finish point, or as one lap of the whole file) on the background
// executor, and installed on the UI thread as fresh lap entities. A refresh captures the
// outing's refresh generation and the track's generation; its result applies only when neither
// moved meanwhile, so of two quick track changes only the second one's laps land.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "ui-framework/context.hpp"

namespace kelvanor::desk {

struct DetectedLaps {
    std::vector<telemetry::LapPtr> laps{};
    // None when the laps do not give one (no track, a sector never completed).
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal{};
    // The generation of the track the laps were detected against.
    std::uint64_t track_generation = 0;
    // The file was recorded far from the track: it has no laps on it.
    bool far_from_track = false;
};

// Runs on any thread: the laps of the file and their optimal lap. A file recorded more than
// 50 km from the track's finish point has none: its distances along that track, its time
// deltas against laps driven there and its place on the track map would all be meaningless.
DetectedLaps detect_outing_laps(const telemetry::FileHandle& file,
                                const telemetry::TrackHandle& track);

// The current track's handle (none without a track) and its generation.
telemetry::TrackHandle current_track_handle(const kui::App& app);
std::uint64_t current_track_generation(const kui::App& app);

// Has the outing's data freed on a background thread when the outing entity goes; every way of
// making an outing entity calls it.
void release_outing_data_in_background(kui::Context<LoadedOuting>& cx);

// A new outing entity for a file whose laps are already detected.
// The outing gets a fresh source identity unless it was given one (an import prepared under it).
kui::Entity<LoadedOuting> create_loaded_outing(
    kui::App& app, telemetry::FileHandle file, std::filesystem::path path, DetectedLaps detected,
    std::optional<application::Uuid> source = std::nullopt);

// The same without laps yet, for an import that makes its lap entities a step at a time
// (create_prepared_lap) and puts them into the outing at once (install_lap_entities).
kui::Entity<LoadedOuting> create_outing_entry(kui::App& app, telemetry::FileHandle file,
                                              std::filesystem::path path,
                                              std::optional<application::Uuid> source);
kui::Entity<RevisionedLap> create_recorded_lap(kui::App& app, telemetry::LapPtr lap,
                                               const kui::Entity<LoadedOuting>& outing);
void install_lap_entities(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                          std::vector<kui::Entity<RevisionedLap>> laps,
                          std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal_lap,
                          std::uint64_t track_generation, bool far_from_track);

// Replaces the outing's lap entities and optimal lap by those of `detected`; the replaced ones
// leave the lap selection.
void install_outing_laps(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                         DetectedLaps detected);

// Starts a background lap refresh of the outing against the current track.
void refresh_outing_laps(kui::App& app, const kui::Entity<LoadedOuting>& outing);

}  // namespace kelvanor::desk
