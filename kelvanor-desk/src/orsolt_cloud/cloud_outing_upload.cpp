/*
 * Uploads an outing from local files: it describes the data file, the videos and an optional track
 * file, creates an import in the cloud, sends the files and waits for the outing's id. A track
 * file is not part of that import; it follows as a second one, which needs the id and so can run
 * only after the first has finished. Each step returns an expected value, and the first error text
 * ends the run. Progress is counted in thousandths over the whole run, and the cancel flag is
 * looked at between steps and also handed to the long ones.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_outing_upload.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

using Failure = std::unexpected<std::string>;
namespace transfers = application::records::cloud_transfers;

constexpr const char* preparing_import_text = "Preparing cloud import";
// Where the progress stands when the wait for the resource ends. It is the end of the outing's
// wait without a track file, and of the track definition's wait with one.
constexpr std::uint16_t resource_known = 995;
// With a local track file the outing is known at 970, and the track definition attached to it
// takes the rest: created by 972, its file sent by 987 and checked by 993.
constexpr std::uint16_t outing_known_before_track = 970;
constexpr std::uint16_t track_created = 972;
constexpr std::uint16_t track_sent = 987;
constexpr std::uint16_t track_checked = 993;

// A null flag means that the upload cannot be cancelled, not that it has been.
bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

// The jobs sink is optional; without one the progress text is dropped.
void tell(const CloudImportSinks& sinks, std::string text, std::uint16_t per_mille) {
    if (sinks.transfer.jobs) {
        sinks.transfer.jobs({.text = std::move(text), .per_mille = per_mille});
    }
}

// The local track file becomes a new track definition of the outing: an import of its own
// whose target is the outing, with its one file. The outing stays when this fails.
std::expected<void, std::string> attach_track_definition(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const std::string& outing_id, const OutingTrackFile& track, const FileDescriptor& descriptor,
    const CancelFlag& cancel, const CloudImportSinks& sinks, const ImportUploadPace& pace) {
    // The first import has finished by now, so a cancel here ends the run with the cancelled
    // message although the outing exists.
    if (cancelled(cancel)) {
        return Failure(std::string(upload_cancelled_message));
    }
    tell(sinks, attaching_track_text, outing_known_before_track);
    // The file's own name for the track is not used: the name given with the track file serves for
    // both the new track and its definition.
    const transfers::CreateTrackDefinitionImportRequest request{
        .target = {transfers::OutingTarget{.outing_id = outing_id}},
        .track = {transfers::NewTrack{.name = track.name}},
        .definition_name = track.name,
        .use_embedded_name = false,
        .file = file_descriptor_record(descriptor)};
    // The key is drawn once, outside the lambda, so that every run of the lambda within this call
    // would send the same key. Drawn inside, a repeated request would look like a new import.
    const std::string creation_key = random_uuid_v4();
    auto created = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.create_track_definition_import(request, creation_key);
    });
    if (!created) {
        return Failure(created.error());
    }
    tell(sinks, attaching_track_text, track_created);
    // The completion key is separate from the creation key, as it belongs to the file and not to
    // the import.
    const UploadItem item{.path = track.path,
                          .descriptor = descriptor,
                          .completion_key = random_uuid_v4(),
                          .display_name = track.name};
    const ImportUploadPlan plan{.upload_start = track_created,
                                .upload_end = track_sent,
                                .finish_end = track_checked,
                                .label = "Processing " + track.name,
                                .outing = false,
                                .temporary_files = {}};
    // Nothing temporary was handed in, so nothing can be left over.
    auto uploaded = upload_import_files(session, upload_client, created->id, {item}, plan, cancel,
                                        sinks.transfer, pace);
    if (!uploaded) {
        return Failure(uploaded.error());
    }
    // Only success or failure matters here; the id of the new definition is not passed on.
    auto definition = wait_for_import_resource(session, created->id, cancel, track_checked,
                                               resource_known, sinks.transfer.jobs, pace.waits);
    if (!definition) {
        return Failure(definition.error());
    }
    return {};
}

}  // namespace

std::string outing_uploaded_message(const std::optional<std::string>& display_name) {
    // A name of nothing but white space counts as no name. " Monza " gives "Uploaded outing Monza
    // to Orsolt Cloud.", while "  " gives the text without a name.
    const std::string name =
        display_name ? std::string(trim_white_space(*display_name)) : std::string();
    return name.empty() ? "Uploaded outing to Orsolt Cloud."
                        : "Uploaded outing " + name + " to Orsolt Cloud.";
}

std::expected<UploadedOuting, std::string> run_outing_upload(
    CloudSession& session, const orsolt::api::HttpClient& upload_client, const OutingUpload& upload,
    const CancelFlag& cancel, const CloudImportSinks& sinks, const ImportUploadPace& pace) {
    // A cancelled upload ends before anything reaches the cloud, a token renewal included.
    if (cancelled(cancel)) {
        return Failure(std::string(upload_cancelled_message));
    }
    if (auto lost = lost_session_access(session)) {
        return Failure(std::move(*lost));
    }
    // The flag is read again because it can be set from elsewhere while the session is being
    // looked at.
    if (cancelled(cancel)) {
        return Failure(std::string(upload_cancelled_message));
    }
    // The extension is checked before the file is described, so a file of the wrong kind fails
    // without being read through.
    if (auto fits = check_import_extension(upload_kind_outing, upload.data_file); !fits) {
        return Failure(fits.error());
    }
    UploadItem item{.path = upload.data_file,
                    .descriptor = {},
                    .completion_key = random_uuid_v4(),
                    .display_name = upload.display_name};
    // A file name that is not valid text reads as "selected file".
    const std::string label = upload.display_name.value_or(file_label(upload.data_file));
    const ImportMilestones steps = import_milestones(upload.progress_start);
    // The describing phase is shared out by file: data file first, then the videos, then the
    // track. With two videos and a track the count is 4, the data file has slice 0 and the track
    // slice 3, which is the index computed below as videos.size() + 1.
    const std::size_t file_count = upload.videos.size() + 1 + (upload.track_file ? 1 : 0);
    const auto data_range = import_file_slice(steps.start, steps.described, 0, file_count);
    auto described =
        describe_upload_file("Checking " + label, upload.data_file, cancel, data_range.first,
                             data_range.second, sinks.transfer.bytes);
    if (!described) {
        return Failure(described.error());
    }
    // A name chosen by the user replaces the name found on disk; the path and the old name go in
    // as well to form the new one. Without a chosen name the described one stays.
    if (upload.display_name) {
        described->file_name =
            upload_file_name(*upload.display_name, upload.data_file, described->file_name);
    }
    item.descriptor = std::move(*described);
    auto videos = describe_import_videos(upload.data_file, upload.videos, file_count, steps.start,
                                         steps.described, cancel, sinks.transfer.bytes);
    if (!videos) {
        return Failure(videos.error());
    }
    // Filled exactly when there is a track file, which is what lets the last step dereference it
    // without a check.
    std::optional<FileDescriptor> track_descriptor;
    if (upload.track_file) {
        const auto track_range =
            import_file_slice(steps.start, steps.described, upload.videos.size() + 1, file_count);
        auto track = describe_upload_file("Checking " + upload.track_file->name,
                                          upload.track_file->path, cancel, track_range.first,
                                          track_range.second, sinks.transfer.bytes);
        if (!track) {
            return Failure(track.error());
        }
        track->file_name =
            upload_file_name(upload.track_file->name, upload.track_file->path, track->file_name);
        track_descriptor = std::move(*track);
    }
    // Describing large files can take long, so the session and the flag are checked once more
    // before anything is created in the cloud.
    if (auto lost = lost_session_access(session)) {
        return Failure(std::move(*lost));
    }
    if (cancelled(cancel)) {
        return Failure(std::string(upload_cancelled_message));
    }
    if (sinks.status) {
        sinks.status(creating_outing_import_text);
    }
    // A session or a car can be named only within an event. With neither of them an outing may go
    // without an event.
    if (!upload.event_id && (upload.session_id || upload.car_id)) {
        return Failure(std::string(outing_needs_event_message));
    }
    transfers::CreateOutingImportRequest request{
        .target = {.organization_id = upload.team_id,
                   .event_id = upload.event_id,
                   .session_id = upload.session_id,
                   .device_id = upload.car_id},
        .telemetry = file_descriptor_record(item.descriptor),
        .videos = {}};
    // The records are made here because the descriptors themselves are moved into the upload items
    // further down; this loop has to come first.
    for (const FileDescriptor& video : *videos) {
        request.videos.push_back(file_descriptor_record(video));
    }
    // As with the track import, one key serves the whole call, however often the lambda runs.
    const std::string creation_key = random_uuid_v4();
    auto created = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.create_outing_import(request, creation_key);
    });
    if (!created) {
        return Failure(created.error());
    }
    if (cancelled(cancel)) {
        return Failure(std::string(upload_cancelled_message));
    }
    tell(sinks, preparing_import_text, steps.files_start);
    const ImportUploadPlan plan{.upload_start = steps.files_start,
                                .upload_end = steps.files_end,
                                .finish_end = steps.processed,
                                .label = "Processing " + upload_item_label(item),
                                .outing = true,
                                .temporary_files = {}};
    // The data file is the first item and the videos are added after it, the same order in which
    // the request lists telemetry and videos.
    std::vector<UploadItem> items{item};
    import_items_for_laps(upload.videos, std::move(*videos), items);
    auto uploaded = upload_import_files(session, upload_client, created->id, items, plan, cancel,
                                        sinks.transfer, pace);
    if (!uploaded) {
        return Failure(uploaded.error());
    }
    // With a track file this wait ends at 970 instead of 995, which leaves room for the second
    // import; otherwise the progress would have to run backwards when that one starts.
    auto outing =
        wait_for_import_resource(session, created->id, cancel, steps.processed,
                                 upload.track_file ? outing_known_before_track : resource_known,
                                 sinks.transfer.jobs, pace.waits);
    if (!outing) {
        return Failure(outing.error());
    }
    if (upload.track_file) {
        if (auto attached =
                attach_track_definition(session, upload_client, *outing, *upload.track_file,
                                        *track_descriptor, cancel, sinks, pace);
            !attached) {
            return Failure(attached.error());
        }
    }
    // The id is moved out only now, since attaching the track still needed it.
    return UploadedOuting{.outing_id = std::move(*outing),
                          .message = outing_uploaded_message(upload.display_name)};
}

}  // namespace kelvanor::desk
