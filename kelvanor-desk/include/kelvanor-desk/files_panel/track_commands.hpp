#pragma once
// The assistant's two commands that time every loaded outing again: `set_active` of feature
// `tracks` (a track file the track library inspected, a full definition, or no track) and
// `configure` of feature `source_configuration` (one outing's channel mappings and source units,
// timed against the track active now). Both are prepared on the service side against the
// published `tracks` and `workspace` states only, change nothing there, and hand the UI side one
// shared PreparedTrackCommand; the laps are then prepared by the analysis worker and committed
// once (track_command_stage.hpp).
//
// Each action keeps a set-once TrackRecoveryRecord of its two sides, filled by its preparation's
// background job together with the worker's result (the commit waits for it), from which undo and
// redo prepare a new command back to the recorded "before" or forward to the recorded "after"
// state.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/context_capacity.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk/files_panel/track_selection_carry.hpp"
#include "telemetry-lib/laps/projection.hpp"

namespace kelvanor::desk {

using TrackArguments = application::records::settings_commands::ChooseTrack;
using ConfigureArguments = application::records::settings_commands::ConfigureSource;

// Every staged track command may keep this much for its recovery.
inline constexpr std::uint64_t track_command_byte_limit = 8'388'608;
// A recorded side's track, written as JSON, may take at most this much.
inline constexpr std::size_t track_snapshot_byte_limit = 524'288;
inline constexpr std::size_t configure_mapping_limit = 15;

inline constexpr const char* unknown_track_command_message = "Unknown track command.";
inline constexpr const char* bad_track_file_message =
    "Use an absolute .ktrck path and its 64-character SHA-256 from track_library.inspect_file.";
inline constexpr const char* missing_prepared_track_message = "Missing prepared track command.";
inline constexpr const char* track_recovery_unavailable_message = "Track recovery is unavailable.";
inline constexpr const char* track_recovery_pending_message =
    "Track recovery has not finished preparing.";
inline constexpr const char* track_recovery_incomplete_message =
    "Track recovery was not completed.";
inline constexpr const char* track_recovery_direction_message = "Invalid track recovery direction.";
inline constexpr const char* active_track_edited_message =
    "The active track was edited after this action.";
inline constexpr const char* source_recovery_inconsistent_message =
    "Source configuration recovery is inconsistent.";
inline constexpr const char* unknown_configure_message = "Unknown source configuration operation.";
inline constexpr const char* bad_configured_source_message =
    "Use a loaded source ID and its configuration revision from telemetry.channels.";
inline constexpr const char* too_many_mappings_message =
    "Provide at most one mapping per predefined channel.";

// One loaded outing as an action saw it: its source identity and whether it was enabled.
struct ExpectedOuting {
    application::Uuid source{};
    bool enabled = true;
    friend bool operator==(const ExpectedOuting&, const ExpectedOuting&) = default;
};

// The configured outing and its complete channel configuration at one side of an action.
struct ConfiguredSourceState {
    application::Uuid source{};
    application::Json configuration = nullptr;
};

// One side of an action.
struct TrackRecoverySide {
    TrackSelectionPlan selection_state{};
    std::optional<TrackSource> origin_text{};
    // {"kind":"definition","track":{...}} or {"kind":"none"}.
    application::Json choice_json = nullptr;
    std::optional<ConfiguredSourceState> source{};
    std::uint8_t flag = 0;
    // The track's definition identity, none without a track.
    std::optional<application::Uuid> identity{};
};

struct TrackRecoveryContents {
    TrackRecoverySide before{};
    TrackRecoverySide after{};
    std::vector<ExpectedOuting> outings{};
};

// Filled once, off the UI thread, while the action's change is prepared; read by its commit and
// by later undo and redo requests on the service thread.
class TrackRecoveryRecord {
  public:
    // conflict on a second fill; the first contents stay.
    std::expected<void, application::ApplicationError> fill(TrackRecoveryContents contents);
    std::shared_ptr<const TrackRecoveryContents> contents() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const TrackRecoveryContents> contents_;
};

struct PreparedTrackCommand {
    // Recovery only: the selection the from side must still show, and the one to leave behind.
    std::optional<TrackSelectionPlan> expected_selection{};
    std::optional<TrackSelectionPlan> target_selection{};
    std::optional<TrackSource> published_origin{};
    std::optional<std::vector<ExpectedOuting>> expected_outings{};
    std::optional<TrackSource> origin_text{};
    TrackArguments arguments{};
    application::Json choice_json = nullptr;
    std::shared_ptr<TrackRecoveryRecord> recovery = std::make_shared<TrackRecoveryRecord>();
    application::Uuid client{};
    telemetry::TrackHandle active_track{};
    // {"source", "expected_configuration_revision", "patch" | "restore"}, or null.
    application::Json source_configuration_change = nullptr;
    bool cloud_origin = false;
    bool origin_from_command = false;
    std::uint8_t track_install_flag = 0;
    std::optional<application::Uuid> configured_source{};
};

using PreparedTrackOutcome =
    std::expected<std::shared_ptr<const PreparedTrackCommand>, application::ApplicationError>;

// The service side's preparations; none of them changes anything.
PreparedTrackOutcome prepare_set_active(const application::PublishedSnapshot& snapshot,
                                        const application::MutationRequest& request,
                                        const application::Uuid& client);
PreparedTrackOutcome prepare_configure(const application::PublishedSnapshot& snapshot,
                                       const application::MutationRequest& request,
                                       const application::Uuid& client);
// Undo ({"direction":"backward"}) or redo ({"direction":"forward"}) of a recorded action.
PreparedTrackOutcome prepare_track_recovery(const application::PublishedSnapshot& snapshot,
                                            const PreparedTrackCommand& recorded,
                                            const application::Json& recovery_arguments,
                                            const application::Uuid& client);

// One side of an action: the track (or none) as a choice with its identity.
std::expected<TrackRecoverySide, application::ApplicationError> track_recovery_side(
    const telemetry::Track* track, TrackSelectionPlan selection, std::optional<TrackSource> origin,
    std::uint8_t flag);

// The staged change the mutation pipeline hands to the UI side: the two recovery directions,
// the byte limit and the command itself.
application::StagedChange staged_track_command(std::shared_ptr<const PreparedTrackCommand> command,
                                               std::uint64_t expected_revision);

}  // namespace kelvanor::desk
