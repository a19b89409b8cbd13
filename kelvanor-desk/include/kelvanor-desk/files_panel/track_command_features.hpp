/*
 * Turns an assistant's request into a staged change and hands that change to the UI side for a
 * single commit. A new request enters through prepare_commit and an undo or redo through recover;
 * both work from a published snapshot and lead to a shared PreparedTrackCommand. The analysis
 * worker then prepares the laps before anything loaded is replaced. The recovery record travels
 * with that command, not with the handler, so a later undo reads it from the recorded action.
 */
#pragma once
// The features whose commands time every loaded outing again: "tracks" gains `set_active`
// beside its reads, and "source_configuration" offers `configure`. Both prepare on the service
// side (track_commands.hpp), commit on the UI side (track_command_stage.hpp) and keep what their
// undo and redo need with the recorded action.

#include <memory>

#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/state/tracks_feature.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The limits here are prose copies of track_command_outing_limit (4), track_command_lap_limit
// (128) and track_command_selected_lap_limit (16); change them together, or the assistant is told
// something the checks do not apply.
inline constexpr const char* set_active_description =
    "Load an inspected .ktrck file, apply a full track definition (geometry, start/finish, "
    "sectors), or clear the track. Recalculates laps in the isolated worker and stages selection, "
    "channel caches, tables, video and optimal summaries before a single revision-checked commit. "
    "Definitions persist in session preferences without overwriting original track files. "
    "Preserve_exact retains selected recording intervals or returns a conflict; clear explicitly "
    "clears them. Supports scoped assistant undo/redo, the main window, paused playback, no live "
    "outings, at most four completed outings, 128 laps, 16 selected laps, 16 channels and 256 "
    "channel/lap caches. Returns structured requirements for distant tracks or missing recorded "
    "finish data. Subject to worker limits.";
inline constexpr const char* configure_description =
    "Change a completed loaded outing's predefined mappings and, for imports requiring them, "
    "source units. Inspect telemetry.channels for exact names and channel_configuration.revision; "
    "supply current workspace and track revisions. Unspecified mappings retain their intent. "
    "Changes are prepared in the isolated worker and committed with staged laps, channel caches, "
    "All-lap tables and video. The source ID, recorded events, native media and cloud/device "
    "origin are retained. Original files and remembered import defaults are unchanged. "
    "Preserve_exact retains selected sample intervals; choose clear explicitly when boundaries "
    "change. Supports scoped assistant undo/redo, paused playback, the main window, no live "
    "outings, up to four recorded outings, 128 laps, 16 selected laps, 16 channels and 256 caches, "
    "subject to archive/worker limits. Source-unit changes start from original values, never "
    "convert already converted values twice. A stale source configuration returns conflict.";

// Only the members that differ for a track change are overridden; reads and the publication key
// stay with TracksFeature.
class DeskTracksFeature : public TracksFeature {
  public:
    using TracksFeature::TracksFeature;
    application::FeatureDescriptor descriptor() const override;
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    // After a change from track A to B, "backward" expects the selection recorded with B and
    // leaves the one recorded with A; "forward" swaps the two. The record is filled by the
    // action's background job, so there is nothing to recover from until that job has finished.
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
    std::shared_ptr<application::CommitAdapter> commit_adapter(
        const application::StagedChange& change) const override;
};

// The tracks feature over the app's live track revision, with `set_active`.
std::shared_ptr<DeskTracksFeature> make_desk_tracks_feature(
    kui::App& app, std::shared_ptr<application::Publication> publication);

class SourceConfigurationFeature : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    // A configuration commits under the workspace revision.
    std::optional<std::string> publication_key() const override { return "workspace"; }
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;
    // Receives one published document, while preparing a configuration also needs the tracks
    // state, which the snapshot given to prepare_commit can supply.
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    // The request names the outing's configuration revision, so a patch made against older
    // mappings ends in a conflict instead of overwriting newer ones.
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    // Goes back through the complete configuration recorded for that side, since a patch holds
    // only the new choices and cannot tell what they replaced.
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
    std::shared_ptr<application::CommitAdapter> commit_adapter(
        const application::StagedChange& change) const override;
};

}  // namespace kelvanor::desk
