// The service side of the track commands: `set_active` and `configure` checked against the
// published `tracks` and `workspace` states and turned into a shared PreparedTrackCommand, and
// the staged change the mutation pipeline hands on.

#include "kelvanor-desk/files_panel/track_commands.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Record;
using application::TaggedEnum;
namespace tracks = application::records::tracks;
namespace commands = application::records::settings_commands;

ApplicationError pending(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, tracks_retry_after_ms);
}

std::string lower_case(std::string text) {
    // The parameter is unsigned char because std::tolower has undefined behaviour for a negative
    // char value, which a byte above 127 becomes where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Both letter cases pass, so the prepare functions run lower_case on a digest before it is checked
// here and stored. The length has to be exact: a SHA-256 is 32 bytes, hence 64 hex digits, and a
// text of 63 digits or one with an added prefix is refused.
bool is_sha256_text(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::expected<std::uint64_t, ApplicationError> published_workspace_revision(
    const application::PublishedSnapshot& snapshot) {
    // A document that is not an object hands a null to read_u64 instead of being asked for a
    // member. Whatever the reader's own reason for failing, the caller gets the retry-later
    // answer, because an unreadable revision is treated as a state still to be published and not
    // as a fault in the command.
    const Json& workspace = snapshot.document("workspace");
    auto revision =
        application::read_u64(workspace.is_object() ? workspace.value("revision", Json()) : Json());
    if (!revision)
        return std::unexpected(pending(workspace_pending_message));
    return *revision;
}

// Equality is the whole test, so a number ahead of the published one conflicts just as an old one
// does. The argument order matters for the answer: the error reports the first as expected and the
// second as actual, so 7 against a published 8 comes back as "expected 7, actual 8".
std::expected<void, ApplicationError> check_revision(std::uint64_t expected, std::uint64_t actual) {
    if (expected != actual)
        return std::unexpected(ApplicationError::revision_conflict(expected, actual));
    return {};
}

// A file choice names an absolute path and its content's SHA-256; a definition must be one the
// laps can be timed against.
std::expected<void, ApplicationError> check_choice(const Json& choice) {
    // Works on the written JSON, not on the decoded variant, so what is checked is the same value
    // that prepare_set_active stores in choice_json. A kind other than "file" or "definition",
    // such as "none", passes without further checks. The file itself is not opened here; only the
    // form of its path and digest is tested.
    const Json kind = choice.value("kind", Json());
    if (kind == "file") {
        const std::string path = choice.value("path", std::string());
        const std::string revision = choice.value("file_revision", std::string());
        if (!std::filesystem::path(path).is_absolute() || !is_sha256_text(revision))
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, bad_track_file_message));
        return {};
    }
    if (kind != "definition")
        return {};
    auto track = telemetry::track_from_json_value(choice.value("track", Json()));
    if (!track)
        return std::unexpected(ApplicationError::invalid_arguments(track.error()));
    if (auto valid = track->validate_for_analysis(); !valid)
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, valid.error()));
    return {};
}

// Gives a null track the same shape a command would use to ask for no track, so prepare_configure
// can decode the result and track_recovery_side can store it without a separate case for "nothing
// active".
Json current_choice(const telemetry::Track* track) {
    if (track == nullptr)
        return Json{{"kind", "none"}};
    return Json{{"kind", "definition"}, {"track", telemetry::track_to_json_value(*track)}};
}

// The request's own recorded revision must agree with the arguments it carries.
std::uint64_t recorded_revision(const application::MutationRequest& request, std::uint64_t given) {
    // With no revision on the request this returns the given one, so the comparison that follows
    // holds trivially. With 5 on the request and 4 in the arguments, prepare_set_active answers
    // with a conflict of 5 against 4.
    return request.expected_revision.value_or(given);
}

// The origin of the track active now, as the tracks publication gives it.
struct PublishedOrigin {
    std::optional<TrackSource> origin;
    bool cloud = false;
};
std::expected<PublishedOrigin, ApplicationError> published_origin(
    const application::PublishedSnapshot& snapshot) {
    auto source = published_track_source(snapshot);
    if (!source)
        return std::unexpected(std::move(source.error()));
    return PublishedOrigin{.origin = source->source, .cloud = source->from_cloud};
}

// The revision of a configuration recorded as JSON: what telemetry.channels publishes for it.
std::string configuration_revision(const Json& configuration) {
    // The digest is taken over the written text, so it depends on how write_json orders and
    // formats the members. Changing that writer changes the revision of a configuration whose
    // content stayed the same, and an undo that expects the earlier digest would then no longer
    // match.
    return telemetry::to_hex(telemetry::sha256(telemetry::json::write_json(configuration)));
}

// undo and redo change one source back or forward; a recorded action names it on both sides.
std::expected<Json, ApplicationError> recovered_source_change(const TrackRecoverySide& from,
                                                              const TrackRecoverySide& to) {
    // A null result means the action touched no source configuration, which is a success and not
    // an error. When both sides name the same source, the side being left supplies the expected
    // revision and the side being restored supplies the configuration. Undoing a change from A to
    // B therefore expects the digest of B and restores A, so a configuration edited in the
    // meantime can be told apart.
    if (!from.source && !to.source)
        return Json(nullptr);
    if (!from.source || !to.source || from.source->source != to.source->source)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, source_recovery_inconsistent_message));
    return Json{
        {"source", from.source->source.to_string()},
        {"expected_configuration_revision", configuration_revision(from.source->configuration)},
        {"restore", to.source->configuration}};
}

Json published_track_identity(const application::PublishedSnapshot& snapshot) {
    const Json& tracks = snapshot.document("tracks");
    // A missing document, no active track and an active track without an id all come out as null.
    // prepare_track_recovery relies on this, as it writes the identity of a side without a track
    // as null too.
    const Json active = tracks.is_object() ? tracks.value("active_track", Json()) : Json();
    return active.is_object() ? active.value("id", Json()) : Json(nullptr);
}

}  // namespace

// The record can be filled once: a second call is refused and leaves the first contents in place.
// The lock guards only the pointer. The contents behind it are const, so a reader that got them
// from contents() can go on using them after the lock is released.
std::expected<void, ApplicationError> TrackRecoveryRecord::fill(TrackRecoveryContents contents) {
    std::lock_guard lock(mutex_);
    if (contents_)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, "Track recovery was already prepared."));
    contents_ = std::make_shared<const TrackRecoveryContents>(std::move(contents));
    return {};
}

std::shared_ptr<const TrackRecoveryContents> TrackRecoveryRecord::contents() const {
    std::lock_guard lock(mutex_);
    return contents_;
}

std::expected<std::uint64_t, ApplicationError> read_workspace_context_revision(
    const application::PublishedSnapshot& snapshot) {
    // Capacity comes first, so a snapshot that fails that check reports its error even when the
    // workspace revision could be read. prepare_set_active skips this check and reads the revision
    // directly.
    if (auto capacity = check_context_capacity(snapshot); !capacity)
        return std::unexpected(std::move(capacity.error()));
    return published_workspace_revision(snapshot);
}

// Nothing is changed here: each failed check returns before the command is allocated, so a caller
// gets either a complete command or an error. Here expected_revision counts the tracks state and
// expected_workspace_revision the workspace, while in prepare_configure expected_revision is the
// workspace's.
PreparedTrackOutcome prepare_set_active(const application::PublishedSnapshot& snapshot,
                                        const application::MutationRequest& request,
                                        const application::Uuid& client) {
    if (request.operation != "set_active")
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, unknown_track_command_message));
    auto arguments =
        application::decode_operation_arguments<Record<TrackArguments>>(Json(request.arguments));
    if (!arguments)
        return std::unexpected(std::move(arguments.error()));
    // Done before the choice is written to JSON, so the typed arguments and choice_json carry the
    // same lower-case digest and a later comparison as text does not fail on letter case alone.
    if (auto* file = std::get_if<tracks::FileChoice>(&arguments->track.value))
        file->file_revision = lower_case(std::move(file->file_revision));
    auto active = check_expected_track_revision(snapshot, arguments->expected_revision);
    if (!active)
        return std::unexpected(std::move(active.error()));
    // The arguments were just held against the published tracks; this holds the request's own copy
    // against the arguments. Without it, a request recorded for one revision could carry arguments
    // made for another.
    if (auto same = check_revision(recorded_revision(request, arguments->expected_revision),
                                   arguments->expected_revision);
        !same)
        return std::unexpected(std::move(same.error()));
    auto workspace = published_workspace_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    if (auto same = check_revision(arguments->expected_workspace_revision, *workspace); !same)
        return std::unexpected(std::move(same.error()));
    // The choice is kept as written for the worker and the recovery, so a path that cannot be
    // written as text refuses the command rather than travel altered.
    auto written = application::try_write_value<TaggedEnum<tracks::Choice>>(arguments->track);
    if (!written)
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, written.error()));
    Json choice = std::move(*written);
    if (auto checked = check_choice(choice); !checked)
        return std::unexpected(std::move(checked.error()));
    auto origin = published_origin(snapshot);
    if (!origin)
        return std::unexpected(std::move(origin.error()));
    auto command = std::make_shared<PreparedTrackCommand>();
    command->published_origin = origin->origin;
    // The arguments are moved from here on, so every check that reads them has to stand above this
    // line.
    command->arguments = std::move(*arguments);
    command->choice_json = std::move(choice);
    command->client = client;
    // The command shares the track found by the revision check, so later steps work with the track
    // the client's revision referred to without looking it up again.
    command->active_track = *active;
    command->cloud_origin = origin->cloud;
    return command;
}

PreparedTrackOutcome prepare_configure(const application::PublishedSnapshot& snapshot,
                                       const application::MutationRequest& request,
                                       const application::Uuid& client) {
    if (request.operation != "configure")
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, unknown_configure_message));
    auto arguments = application::decode_operation_arguments<Record<ConfigureArguments>>(
        Json(request.arguments));
    if (!arguments)
        return std::unexpected(std::move(arguments.error()));
    auto workspace = read_workspace_context_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    // Both revisions are compared with the workspace, not with each other. With the workspace at
    // 12, arguments at 12 and a request recorded at 11, the second pass refuses with 11 against
    // 12. The tracks revision has a field of its own and is checked further down.
    for (std::uint64_t expected :
         {arguments->expected_revision, recorded_revision(request, arguments->expected_revision)})
        if (auto same = check_revision(expected, *workspace); !same)
            return std::unexpected(std::move(same.error()));
    // Lowered first, because is_sha256_text would let upper-case digits through and the change
    // below stores this text as the revision to expect.
    arguments->expected_configuration_revision =
        lower_case(std::move(arguments->expected_configuration_revision));
    if (arguments->source == application::Uuid::nil() ||
        !is_sha256_text(arguments->expected_configuration_revision))
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, bad_configured_source_message));
    if (arguments->mappings.size() > configure_mapping_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, too_many_mappings_message));
    auto active = check_expected_track_revision(snapshot, arguments->expected_track_revision);
    if (!active)
        return std::unexpected(std::move(active.error()));
    auto origin = published_origin(snapshot);
    if (!origin)
        return std::unexpected(std::move(origin.error()));
    // Configuring a source keeps the active track, so the command asks for the track that is
    // already active. Going through JSON and the decoder gives the same typed choice a client's
    // set_active would have produced, and a track the decoder rejects stops the command here.
    const Json choice = current_choice(active->get());
    auto decoded =
        application::decode_operation_arguments<TaggedEnum<tracks::Choice>>(Json(choice));
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    commands::Patch patch{.mappings = arguments->mappings,
                          .time_source_unit = arguments->time_source_unit};
    auto command = std::make_shared<PreparedTrackCommand>();
    command->published_origin = origin->origin;
    // The tracks and workspace revisions trade places: the command's expected_revision is the
    // tracks revision, as in set_active, although the configure arguments use that name for the
    // workspace's. allow_without_track is set because the active choice may well be "none".
    command->arguments = TrackArguments{.expected_revision = arguments->expected_track_revision,
                                        .expected_workspace_revision = *workspace,
                                        .track = std::move(*decoded),
                                        .selection = arguments->selection,
                                        .allow_distant_track = arguments->allow_distant_track,
                                        .allow_without_track = true};
    command->choice_json = choice;
    command->client = client;
    command->active_track = *active;
    // This change carries a "patch", while the one built for undo and redo carries a "restore"
    // with a whole configuration. Both name the source and the digest they expect to find, so a
    // reader can tell them apart by that third member.
    command->source_configuration_change =
        Json{{"source", arguments->source.to_string()},
             {"expected_configuration_revision", arguments->expected_configuration_revision},
             {"patch", application::write_value<Record<commands::Patch>>(patch)}};
    command->cloud_origin = origin->cloud;
    command->track_install_flag = origin->cloud ? 1 : 0;
    command->configured_source = arguments->source;
    return command;
}

PreparedTrackOutcome prepare_track_recovery(const application::PublishedSnapshot& snapshot,
                                            const PreparedTrackCommand& recorded,
                                            const Json& recovery_arguments,
                                            const application::Uuid& client) {
    // Both a command without a recovery record and one whose record was never filled end up as
    // null here, so an action that did not get as far as storing its two sides cannot be undone.
    auto contents = recorded.recovery ? recorded.recovery->contents() : nullptr;
    if (!contents)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, track_recovery_incomplete_message));
    const Json direction =
        recovery_arguments.is_object() ? recovery_arguments.value("direction", Json()) : Json();
    if (direction != "forward" && direction != "backward")
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, track_recovery_direction_message));
    const bool redo = direction == "forward";
    // "from" is the state that should be in force now and "to" the one to bring back. For an
    // action that replaced no track with track A, backward expects A and restores "none", and
    // forward expects no track and restores A.
    const TrackRecoverySide& from = redo ? contents->before : contents->after;
    const TrackRecoverySide& to = redo ? contents->after : contents->before;
    const Json from_identity = from.identity ? Json(from.identity->to_string()) : Json(nullptr);
    // The client sends no revision with an undo, so the track's identity takes its place: if the
    // active track is no longer the one this action left behind, the command is refused before
    // anything else is built.
    if (published_track_identity(snapshot) != from_identity)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, active_track_edited_message));
    auto tracks = published_tracks(snapshot);
    if (!tracks)
        return std::unexpected(std::move(tracks.error()));
    auto workspace = published_workspace_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    auto source_change = recovered_source_change(from, to);
    if (!source_change)
        return std::unexpected(std::move(source_change.error()));
    auto choice =
        application::decode_operation_arguments<TaggedEnum<tracks::Choice>>(Json(to.choice_json));
    if (!choice)
        return std::unexpected(std::move(choice.error()));
    auto command = std::make_shared<PreparedTrackCommand>();
    command->expected_selection = from.selection_state;
    command->target_selection = to.selection_state;
    command->expected_outings = contents->outings;
    command->origin_text = to.origin_text;
    // The revisions are those published at this moment, not the ones of the recorded action, which
    // the action itself has outdated. preserve_exact asks for the recorded laps with their exact
    // boundaries, and both permissions are given because the state being restored was in force
    // before.
    command->arguments = TrackArguments{.expected_revision = (*tracks)->revision,
                                        .expected_workspace_revision = *workspace,
                                        .track = std::move(*choice),
                                        .selection = commands::Selection::preserve_exact,
                                        .allow_distant_track = true,
                                        .allow_without_track = true};
    command->choice_json = to.choice_json;
    command->recovery = recorded.recovery;  // later undo and redo use the same two sides
    command->client = client;
    command->source_configuration_change = std::move(*source_change);
    // Tells that the origin comes from origin_text on this command, which is the restored side's,
    // as published_origin is left unset on this path.
    command->origin_from_command = true;
    command->track_install_flag = to.flag;
    if (from.source)
        command->configured_source = from.source->source;
    return command;
}

std::expected<TrackRecoverySide, ApplicationError> track_recovery_side(
    const telemetry::Track* track, TrackSelectionPlan selection, std::optional<TrackSource> origin,
    std::uint8_t flag) {
    // Starts out as a complete side for "no track", which is returned as it is for a null pointer.
    // The identity stays empty then, and prepare_track_recovery reads that as null.
    TrackRecoverySide side{.selection_state = std::move(selection),
                           .origin_text = std::move(origin),
                           .choice_json = Json{{"kind", "none"}},
                           .source = std::nullopt,
                           .flag = flag,
                           .identity = std::nullopt};
    if (track == nullptr)
        return side;
    // One text serves both the size limit and the identity, so the digest covers exactly what was
    // measured. A text of exactly the limit is still accepted.
    const std::string text = telemetry::track_to_json(*track);
    if (text.size() > track_snapshot_byte_limit)
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Result exceeds the response limit; paginate or narrow the request."));
    side.choice_json = current_choice(track);
    // A digest over fixed inputs and the track's text, so equal texts give equal identities and an
    // edited track gets a different one. The undo check depends on this when it compares with the
    // published id.
    side.identity = application::identity_digest(application::Uuid::nil(), "track", text);
    return side;
}

application::StagedChange staged_track_command(std::shared_ptr<const PreparedTrackCommand> command,
                                               std::uint64_t expected_revision) {
    Json summary = Json::object();
    // These two objects are the arguments prepare_track_recovery accepts; a direction spelled
    // differently on either side would be refused there.
    summary["forward"] = Json{{"direction", "forward"}};
    summary["inverse"] = Json{{"direction", "backward"}};
    // A fixed upper bound and not the measured size of this command, so it is the same for each
    // track command.
    summary["recovery_bytes"] = track_command_byte_limit;
    summary["expected_revision"] = expected_revision;
    // A source configuration, and its undo and redo, answer with the source they configured.
    if (command->configured_source)
        summary["target"] = command->configured_source->to_string();
    // The command is moved into the payload last, after the target was read through it above;
    // reading it afterwards would go through an emptied pointer.
    return application::StagedChange{std::move(summary),
                                     application::Payload::of(std::move(command))};
}

}  // namespace kelvanor::desk
