/*
 * Takes a lap upload through the cloud in two halves, with the person's choice of laps between
 * them. The first half describes the files, creates the import, uploads them, waits until the
 * cloud offers the detected laps and returns these. The second sends the chosen laps and waits for
 * the job that imports them. The halves share a map of pending imports keyed by import id, which
 * also holds the temporary files still to be removed. An entry is added as the first half succeeds
 * and goes with the choice, whether that succeeds or fails, or when the import is discarded.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_lap_import.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_record_log_text.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"

#include <thread>

namespace kelvanor::desk {
namespace {

namespace transfers = application::records::cloud_transfers;
using Failure = std::unexpected<std::string>;

// After the job's own milestones, the laps are offered at 970 and imported by 1000.
constexpr std::uint16_t laps_offered = 970;
constexpr const char* preparing_import_text = "Preparing cloud import";
constexpr const char* not_ready_in_time_message =
    "The lap import did not become ready for selection within 15 minutes.";

bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

Failure cancel_failure() {
    return Failure(std::string(upload_cancelled_message));
}

// Job progress is optional: without a sink the text is dropped and the import goes on.
void tell(const CloudImportSinks& sinks, std::string text, std::uint16_t per_mille) {
    if (sinks.transfer.jobs) {
        sinks.transfer.jobs({.text = std::move(text), .per_mille = per_mille});
    }
}

// Reads the import until it offers its laps, fails, or the time limit passes.
std::expected<void, std::string> wait_until_laps_offered(CloudSession& session,
                                                         const std::string& import_id,
                                                         const CancelFlag& cancel,
                                                         const LapReadinessPace& pace) {
    const auto deadline = std::chrono::steady_clock::now() + pace.limit;
    for (;;) {
        if (cancelled(cancel)) {
            return cancel_failure();
        }
        auto import = authorised_cloud_call(
            session, cancel,
            [&](const orsolt::api::ApiClient& api) { return api.get_import(import_id); });
        if (!import) {
            return Failure(import.error());
        }
        // Only logs, while the whole record is at hand; lap_import_readiness below turns the same
        // states into the failure that ends the wait.
        if (import->state == "failed" || import->state == "cancelled") {
            telemetry::module_logger(cloud_runtime_log_target)
                ->error("Orsolt Cloud lap import failed: {}", cloud_record_log_text(*import));
        }
        auto ready =
            lap_import_readiness(import->state, import->error ? import->error->detail : "");
        if (!ready) {
            return Failure(ready.error());
        }
        // False means not yet: the loop goes on to the deadline check and the next reading.
        if (*ready) {
            return {};
        }
        // Comes after the reading, so the import is read at least once even with a limit of zero.
        if (std::chrono::steady_clock::now() >= deadline) {
            return Failure(std::string(not_ready_in_time_message));
        }
        std::this_thread::sleep_for(pace.interval);
    }
}

// The job's result is free-form JSON, so every level is checked before it is used. Any other shape
// gives none, and the laps still count as uploaded, just without a first lap to point to.
std::optional<std::string> first_lap_of(const orsolt::api::records::JobSummary& job) {
    if (!job.result || !job.result->is_object()) {
        return std::nullopt;
    }
    const auto ids = job.result->find("lapIds");
    if (ids == job.result->end() || !ids->is_array() || ids->empty() || !ids->front().is_string()) {
        return std::nullopt;
    }
    return ids->front().get<std::string>();
}

std::string uploaded_laps_message(std::size_t count) {
    return "Uploaded " + std::to_string(count) + " lap" + (count == 1 ? "" : "s") +
           " to Orsolt Cloud.";
}

}  // namespace

// Judges one reading: an error ends the wait, true means that the laps can be chosen, false means
// read again. "complete" is an error here because the import went past the point of choosing. A
// state not named here, a new one included, gives false, so it is waited on until the caller's
// time limit.
std::expected<bool, std::string> lap_import_readiness(std::string_view state,
                                                      std::string_view detail) {
    if (state == "failed" || state == "cancelled") {
        if (!detail.empty()) {
            return std::unexpected(std::string(detail));
        }
        return std::unexpected("The lap import is " + std::string(state) + ".");
    }
    if (state == "complete") {
        return std::unexpected(
            std::string("The lap import completed before its candidates could be selected."));
    }
    return state == "awaitingSelection";
}

// The order matters: everything that can fail locally comes before the import is created, and a
// cancel is looked for again after each long step. On success the import is left waiting in
// `pending` under the returned id, for import_selected_laps or discard_lap_import to end.
std::expected<CloudDetectedLaps, std::string> run_lap_import(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const LapImportUpload& upload, PendingLapImports& pending, const CancelFlag& cancel,
    const CloudImportSinks& sinks, const ImportUploadPace& pace,
    const LapReadinessPace& readiness) {
    // A cancelled upload ends before anything reaches the cloud, a token renewal included.
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    if (auto lost = lost_session_access(session)) {
        return Failure(std::move(*lost));
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    // Checked before any file is described, so that a file of the wrong type fails at once.
    if (auto fits = check_import_extension(upload_kind_laps, upload.data_file); !fits) {
        return Failure(fits.error());
    }
    const ImportMilestones steps = import_milestones(upload.progress_start);
    // Counts the telemetry file, the videos and the track file if there is one, to share out the
    // progress of describing. With two videos and a track file there are four slices: telemetry
    // takes index 0 and the track file index 3, the last.
    const std::size_t file_count = upload.videos.size() + 1 + (upload.track_file ? 1 : 0);
    std::vector<UploadItem> items;
    const auto describe = [&](const std::string& label, const std::filesystem::path& path,
                              std::size_t index) {
        const auto range = import_file_slice(steps.start, steps.described, index, file_count);
        return describe_upload_file(label, path, cancel, range.first, range.second,
                                    sinks.transfer.bytes);
    };
    auto described =
        describe("Checking " + upload.display_name.value_or(file_label(upload.data_file)),
                 upload.data_file, 0);
    if (!described) {
        return Failure(described.error());
    }
    // The cloud sees the person's name for the file, with the extension of the file on disk.
    // Without a display name the described name stays.
    if (upload.display_name) {
        described->file_name =
            upload_file_name(*upload.display_name, upload.data_file, described->file_name);
    }
    // The telemetry file must be the first item: the request and the progress label below both
    // take it from items.front().
    items.push_back({.path = upload.data_file,
                     .descriptor = std::move(*described),
                     .completion_key = random_uuid_v4(),
                     .display_name = upload.display_name});
    auto videos = describe_import_videos(upload.data_file, upload.videos, file_count, steps.start,
                                         steps.described, cancel, sinks.transfer.bytes);
    if (!videos) {
        return Failure(videos.error());
    }
    std::optional<FileDescriptor> track_descriptor;
    if (upload.track_file) {
        auto track = describe("Checking " + upload.track_file->name, upload.track_file->path,
                              upload.videos.size() + 1);
        if (!track) {
            return Failure(track.error());
        }
        track->file_name =
            upload_file_name(upload.track_file->name, upload.track_file->path, track->file_name);
        track_descriptor = std::move(*track);
    }
    // Describing the files can take a while, so access and cancel are looked at again before the
    // import is created.
    if (auto lost = lost_session_access(session)) {
        return Failure(std::move(*lost));
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    if (sinks.status) {
        sinks.status(creating_lap_import_text);
    }
    // A track file of the upload's own wins over an existing definition's id. With neither, an
    // empty id included, the upload fails here, before anything is created in the cloud.
    transfers::LapTrackDefinition track_definition;
    if (upload.track_file) {
        track_definition.value = transfers::UploadedDefinition{
            .track = {transfers::NewTrack{.name = upload.track_file->name}},
            .definition_name = upload.track_file->name,
            .use_embedded_name = false,
            .file = file_descriptor_record(*track_descriptor)};
    } else if (upload.track_definition_id && !upload.track_definition_id->empty()) {
        track_definition.value =
            transfers::ExistingDefinition{.track_definition_id = *upload.track_definition_id};
    } else {
        return Failure(std::string(lap_needs_track_message));
    }
    transfers::CreateLapImportRequest request{
        .target = {.kind = "organization", .organization_id = upload.team_id},
        .track_definition = std::move(track_definition),
        .telemetry = file_descriptor_record(items.front().descriptor),
        .videos = {}};
    // The request copies the video descriptors first; the call after the loop moves them into
    // `items` and leaves nothing to read here.
    for (const FileDescriptor& video : *videos) {
        request.videos.push_back(file_descriptor_record(video));
    }
    import_items_for_laps(upload.videos, std::move(*videos), items);
    // The track file is uploaded last, under the laps' own name.
    if (upload.track_file) {
        items.push_back({.path = upload.track_file->path,
                         .descriptor = std::move(*track_descriptor),
                         .completion_key = random_uuid_v4(),
                         .display_name = upload.display_name});
    }
    // Made once, outside the lambda, so that every run of the lambda sends the same key for this
    // one import.
    const std::string creation_key = random_uuid_v4();
    auto created = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.create_lap_import(request, creation_key);
    });
    if (!created) {
        return Failure(created.error());
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    tell(sinks, preparing_import_text, steps.files_start);
    // The stretches of progress join up: the upload runs from files_start to files_end, the
    // finishing from there to `processed`, and the laps are then awaited from that mark.
    const ImportUploadPlan plan{.upload_start = steps.files_start,
                                .upload_end = steps.files_end,
                                .finish_end = steps.processed,
                                .label = "Processing " + upload_item_label(items.front()),
                                .outing = false,
                                .temporary_files = {}};
    // Gives back the temporary files that are still there. They are kept with the pending import
    // and removed when it ends.
    auto left_over = upload_import_files(session, upload_client, created->id, items, plan, cancel,
                                         sinks.transfer, pace);
    if (!left_over) {
        return Failure(left_over.error());
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    tell(sinks, preparing_detected_laps_text, steps.processed);
    if (auto offered = wait_until_laps_offered(session, created->id, cancel, readiness); !offered) {
        return Failure(offered.error());
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    auto candidates = authorised_cloud_call(
        session, cancel,
        [&](const orsolt::api::ApiClient& api) { return api.list_lap_candidates(created->id); });
    if (!candidates) {
        return Failure(candidates.error());
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    tell(sinks, preparing_detected_laps_text, laps_offered);
    // Entered last, once the candidates are in hand, so that an entry stands only for an import
    // whose laps can be shown. Its selection key stays empty until laps are chosen.
    pending[created->id] =
        PendingLapImport{.temporary_files = std::move(*left_over), .selection_key = std::nullopt};
    return CloudDetectedLaps{.import_id = created->id, .candidates = std::move(*candidates)};
}

// Sends the choice and follows the job to its end, reporting progress from `start` to 1000. The
// pending entry goes on success and on failure alike, so an import takes one choice; a later one
// for the same id finds no entry and gets the message that the upload is gone.
std::expected<UploadedLaps, std::string> import_selected_laps(
    CloudSession& session, PendingLapImports& pending, const std::string& import_id,
    const std::vector<std::uint32_t>& lap_indices, const CancelFlag& cancel, std::uint16_t start,
    const CloudImportSinks& sinks, const CloudWaitPace& pace) {
    // Whatever happens from here, the pending import ends with this choice.
    const auto end_pending = [&] { discard_lap_import(pending, import_id); };
    // Drops the entry together with its temporary files before handing back the reason.
    const auto fail = [&](std::string why) {
        end_pending();
        return Failure(std::move(why));
    };
    if (cancelled(cancel)) {
        return fail(upload_cancelled_message);
    }
    if (lap_indices.empty()) {
        return fail(no_lap_selected_message);
    }
    // An unknown id has no entry to drop, so this returns without `fail`.
    const auto entry = pending.find(import_id);
    if (entry == pending.end()) {
        return Failure(std::string(lap_upload_gone_message));
    }
    if (!entry->second.selection_key) {
        entry->second.selection_key = random_uuid_v4();
    }
    // A copy, because the entry that holds the key is erased when the pending import ends.
    const std::string key = *entry->second.selection_key;
    if (cancelled(cancel)) {
        return fail(upload_cancelled_message);
    }
    const orsolt::api::records::MaterializeRequest request{.selected_lap_indices = lap_indices};
    auto started = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.materialize_lap_import(import_id, request, key);
    });
    if (!started) {
        return fail(started.error());
    }
    // The label is not fixed, so the job's own status text replaces it whenever there is one.
    auto finished = wait_for_cloud_job(session, started->job, importing_selected_laps_text, cancel,
                                       false, start, 1000, sinks.transfer.jobs, pace);
    if (!finished) {
        return fail(finished.error());
    }
    if (cancelled(cancel)) {
        return fail(upload_cancelled_message);
    }
    // The count is that of the laps asked for, not read from the job's result: three chosen laps
    // give "Uploaded 3 laps to Orsolt Cloud."
    UploadedLaps uploaded{.message = uploaded_laps_message(lap_indices.size()),
                          .first_lap = first_lap_of(*finished)};
    end_pending();
    return uploaded;
}

// Does nothing for an id that is unknown or already gone, so it may be called more than once for
// the same import.
void discard_lap_import(PendingLapImports& pending, const std::string& import_id) {
    const auto entry = pending.find(import_id);
    if (entry == pending.end()) {
        return;
    }
    // A file that cannot go is logged and left to the start-up clean-up.
    for (const auto& file : entry->second.temporary_files)
        remove_upload_file(file);
    // Erased only after the loop, since the list of files lives in the entry.
    pending.erase(entry);
}

}  // namespace kelvanor::desk
