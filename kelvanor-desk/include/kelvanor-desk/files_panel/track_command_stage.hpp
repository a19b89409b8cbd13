#pragma once
// The UI side of a prepared track command. Its first step checks what the command needs of the
// workspace (at most four completed recorded outings and 128 laps, a settled files panel, the
// outings and the selection an undo or redo expects) and stamps every outing; the laps are
// then prepared by the analysis worker, the channel traces rebuilt against them, and the one
// commit installs them with the carried selection, the rebuilt traces, the new track (none for a
// source configuration) and the reconfigured outing. A command whose laps, track and selection
// would stay as they are builds nothing and commits nothing: it reports the workspace revision it
// was made against, unchanged.
//
// Every step and the commit first run the context check: the main window alone and no live
// outing, the track and workspace revisions the command was prepared against, paused playback
// with at most 16 selected laps, and the outings as stamped. Any difference ends the command
// with the workspace as it was.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/state/context_fingerprint.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/files_panel/track_commands.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t track_command_outing_limit = 4;
inline constexpr std::size_t track_command_lap_limit = 128;
inline constexpr std::size_t track_command_selected_lap_limit = 16;

inline constexpr const char* track_outings_busy_message =
    "Wait for native lap preparation; track commands support up to four completed outings.";
inline constexpr const char* track_outings_live_message =
    "Track commands require completed recorded outings.";
inline constexpr const char* track_laps_limit_message =
    "Track commands support up to 128 existing laps.";
inline constexpr const char* outing_still_prepared_message = "An outing is still being prepared.";
inline constexpr const char* outing_identities_pending_message = "Outing identities are pending.";
inline constexpr const char* track_context_changed_message =
    "The analysis context changed during track preparation.";
inline constexpr const char* expected_outings_changed_message =
    "Loaded outings or their enabled states changed after this track action.";
inline constexpr const char* configured_outing_gone_message =
    "The configured outing is no longer loaded.";
inline constexpr const char* expected_selection_changed_message =
    "Selection, reference, colors or offsets changed after this track action.";
inline constexpr const char* workspace_closed_message = "The workspace closed.";
inline constexpr const char* track_playback_message =
    "Pause playback and select at most 16 laps before changing tracks.";
inline constexpr const char* loaded_outings_changed_message =
    "Loaded outings changed during track preparation.";
inline constexpr const char* outing_changed_message = "An outing changed during track preparation.";
inline constexpr const char* source_channels_changed_message =
    "Available channels changed during source configuration.";

// One loaded outing as the first step saw it.
struct OutingStamp {
    kui::EntityId outing{};
    std::uint64_t refresh_generation = 0;
    bool enabled = true;
};

struct TrackCommandSnapshot {
    std::vector<OutingStamp> stamps{};
    std::vector<ExpectedOuting> outings{};
    std::uint64_t catalog_revision = 0;
    TrackSelectionPlan plan{};
    // The units, selection, track and x axis the preparation saw.
    ContextFingerprint context{};
    // For a source configuration: the changes count of the available channels it was made
    // against, since the outing's channel choices are offered from them.
    std::optional<std::uint64_t> extra_channels_changes{};
};

// The context check; with a snapshot, the outings are compared with its stamps too.
std::expected<void, application::ApplicationError> check_track_command_context(
    const PreparedTrackCommand& command, const TrackCommandSnapshot* snapshot, const kui::App& app);

// The first step's checks and stamps.
std::expected<TrackCommandSnapshot, application::ApplicationError> take_track_command_snapshot(
    const PreparedTrackCommand& command, const kui::App& app);

// The foreground loop's preparation for a staged `set_active` or `configure`.
std::unique_ptr<UiPreparation> make_track_command_stage(
    std::shared_ptr<const PreparedTrackCommand> command);

// Registers the commit adapters of the features "tracks" and "source_configuration".
void add_track_command_adapters(kui::App& app);

}  // namespace kelvanor::desk
