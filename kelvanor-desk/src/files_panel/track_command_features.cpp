/*
 * Connects the tracks and source configuration features to one shared path for prepared track
 * commands. A request is prepared against the published snapshot and staged with the revision it
 * commits under; commit_adapter then wraps the staged command in a capture. On undo or redo,
 * recover takes the command back out of that capture and prepares a new change, which is staged
 * the same way.
 */
#include "kelvanor-desk/files_panel/track_command_features.hpp"

#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk/files_panel/track_commands.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Record;

// What the recorded action keeps for its undo and redo: the command and its recovery record.
struct TrackCommandCapture : application::CommitAdapter {
    explicit TrackCommandCapture(std::shared_ptr<const PreparedTrackCommand> prepared)
        : command(std::move(prepared)) {}
    // Shared ownership keeps the command, and the recovery record it carries, alive for as long as
    // the recorded action holds this adapter.
    std::shared_ptr<const PreparedTrackCommand> command;
};

// The revision the command commits under: the workspace's for a source configuration, the
// active track's otherwise.
std::uint64_t commit_revision(const PreparedTrackCommand& command) {
    // With an expected workspace revision of 7 and an expected track revision of 3, a command that
    // has a configured source commits under 7 and any other under 3.
    return command.configured_source ? command.arguments.expected_workspace_revision
                                     : command.arguments.expected_revision;
}

application::ChangeOutcome staged(PreparedTrackOutcome prepared) {
    if (!prepared)
        return std::unexpected(std::move(prepared.error()));
    // Read before the call below, since arguments are evaluated in no fixed order and the command
    // could already have been moved from.
    const std::uint64_t revision = commit_revision(**prepared);
    return staged_track_command(std::move(*prepared), revision);
}

application::ChangeOutcome recover_track_command(const application::PublishedSnapshot& snapshot,
                                                 const application::RecoveryRecord& record) {
    auto adapter = record.attached.as<application::CommitAdapter>();
    // The cast gives null both for a record with no adapter and for an adapter of another type, so
    // either ends as unavailable instead of being read as a track command. The local adapter keeps
    // the capture alive while its command is used.
    const auto* capture = dynamic_cast<const TrackCommandCapture*>(adapter.get());
    if (capture == nullptr || !capture->command)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, track_recovery_unavailable_message));
    return staged(
        prepare_track_recovery(snapshot, *capture->command, record.recorded, record.client));
}

std::shared_ptr<application::CommitAdapter> capture_of(const application::StagedChange& change) {
    // A change whose attachment is not a prepared track command gets no capture, and recovery
    // refuses a record without one.
    auto command = change.attached.as<PreparedTrackCommand>();
    return command ? std::make_shared<TrackCommandCapture>(std::move(command)) : nullptr;
}

}  // namespace

application::FeatureDescriptor DeskTracksFeature::descriptor() const {
    application::FeatureDescriptor feature = TracksFeature::descriptor();
    auto set_active = application::register_typed_operation<Record<TrackArguments>>(
        "set_active", set_active_description, application::ExecutionClass::bounded_ui_commit);
    // Set before the operation is moved into the list, as the local is not to be used after that.
    // The base descriptor's own operations stay in their order behind it.
    set_active.undoable = true;
    // The one mutation leads, before the two reads.
    feature.operations.insert(feature.operations.begin(), std::move(set_active));
    return feature;
}

application::ChangeOutcome DeskTracksFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    return staged(prepare_set_active(snapshot, request, request.client));
}

application::ChangeOutcome DeskTracksFeature::recover(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    return recover_track_command(snapshot, record);
}

std::shared_ptr<application::CommitAdapter> DeskTracksFeature::commit_adapter(
    const application::StagedChange& change) const {
    return capture_of(change);
}

std::shared_ptr<DeskTracksFeature> make_desk_tracks_feature(
    kui::App& app, std::shared_ptr<application::Publication> publication) {
    // The global is created only if missing, so a second call continues with the existing counter
    // instead of starting a new one. It must exist before it is read below.
    if (!app.has_global<TracksRevision>())
        app.set_global(TracksRevision{});
    return std::make_shared<DeskTracksFeature>(app.global<TracksRevision>().counter,
                                               std::move(publication));
}

application::FeatureDescriptor SourceConfigurationFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "source_configuration";
    feature.description = "Loaded outing channel mappings and source units";
    feature.version = 1;
    auto configure = application::register_typed_operation<Record<ConfigureArguments>>(
        "configure", configure_description, application::ExecutionClass::bounded_ui_commit);
    // Undo goes through recover, which relies on the capture that commit_adapter makes from the
    // staged change.
    configure.undoable = true;
    feature.operations.push_back(std::move(configure));
    return feature;
}

// Refuses whatever the arguments are, and the message points the caller to the operation that does
// read channels.
application::Outcome SourceConfigurationFeature::read_published(std::string_view, const Json&,
                                                                const application::SnapshotRef&,
                                                                Json) const {
    return std::unexpected(ApplicationError::make(
        ErrorCode::unavailable, "Inspect the loaded source with telemetry.channels."));
}

// No published snapshot is passed in here, and preparing a configuration needs one, so changes go
// through prepare_commit.
application::ChangeOutcome SourceConfigurationFeature::mutate_publication(
    const Json&, application::MutationRequest) const {
    return std::unexpected(
        ApplicationError::make(ErrorCode::unavailable,
                               "Source configuration requires the published workspace and track."));
}

// Failures from the preparation are passed on unchanged by staged.
application::ChangeOutcome SourceConfigurationFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    return staged(prepare_configure(snapshot, request, request.client));
}

application::ChangeOutcome SourceConfigurationFeature::recover(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    // The capture holds the whole command, so recovery does not depend on which of the two
    // features staged it.
    return recover_track_command(snapshot, record);
}

std::shared_ptr<application::CommitAdapter> SourceConfigurationFeature::commit_adapter(
    const application::StagedChange& change) const {
    return capture_of(change);
}

}  // namespace kelvanor::desk
