/*
 * Prepares a file import through the analysis worker and reads the result back for the desk. It
 * waits until the loaded outings have published snapshots, sends them with the import arguments to
 * the worker, and names a staging file for the output. The worker's receipt is checked against the
 * request before the archive is opened, and the archive is then received step by step against that
 * receipt. Finally the imported laps are combined with the loaded ones to work out best times and
 * available channels. Cancellation is checked between these stages, and a failure in one ends the
 * import.
 */
#include "kelvanor-desk/files_panel/native_import.hpp"

#include <system_error>

#include "import_staging.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/responsiveness/running_work.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/files_panel/publication_wait.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"

#include "telemetry-lib/native_import/prepared_import_receiver.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {

// The loaded outings' inputs, in order, with the snapshots the worker is sent of them. Outside
// the file's private namespace: the import's coroutine frame holds one.
struct ImportExistingInputs {
    // Entry i here and entry i of `snapshots` describe the same outing, since both are appended in
    // one pass.
    application::Json described = application::Json::array();
    std::vector<std::shared_ptr<const application::SourceSnapshot>> snapshots{};
    // Flattened over the outings, so its indexes do not match the other two: outings with 3 and 5
    // laps give 2 descriptions, 2 snapshots and 8 laps.
    std::vector<telemetry::LapPtr> laps{};
};

namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;

namespace fs = std::filesystem;

// A JSON integer may be stored as signed even when it is not negative, so both forms are accepted:
// 12 passes, while -1, 12.0 and "12" give none. The signed read happens only for values not stored
// as unsigned, so a count above the signed range is not misread as negative.
std::optional<std::uint64_t> read_unsigned(const Json& value) {
    if (!value.is_number_unsigned() &&
        !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
        return std::nullopt;
    return value.get<std::uint64_t>();
}

// A missing key, an explicit null and a parent that is not an object all come back as null, so
// callers can compare or test the type without an exception.
Json member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

// A loaded outing as the worker holds it: the boundary of its published snapshot, with the
// analysis context published beside it, and its laps' identities under the import's track.
Json existing_input(const ExistingSource& existing, const application::CatalogSnapshot& snapshot,
                    const telemetry::TrackHandle& track) {
    // The names shift here: the published generation becomes the context's `revision`, while the
    // published revision becomes its `native_revision`. An outing without a context is still
    // described, with the context left empty.
    std::optional<SourceContext> context;
    if (snapshot.context)
        context = SourceContext{.revision = snapshot.context->generation,
                                .native_revision = snapshot.context->revision,
                                .value = snapshot.context->document};
    Json boundary =
        boundary_reference(existing.source, snapshot.snapshot_id, snapshot.boundary->last_ordinal,
                           snapshot.boundary->native_revision, context);
    Json laps = Json::array();
    for (const telemetry::LapPtr& lap : existing.laps)
        laps.push_back(
            catalog_lap_identity(existing.source, *existing.file, track, *lap).to_string());
    return {{"boundary", std::move(boundary)}, {"laps", std::move(laps)}};
}

// Each loaded outing waited for until it has a published snapshot; one deadline covers the
// waits of all of them.
application::Task<std::expected<ImportExistingInputs, ApplicationError>> existing_inputs(
    const NativeImportRequest& request) {
    ImportExistingInputs inputs;
    inputs.snapshots.reserve(request.existing.size());
    // The deadline is fixed before the loop, so time spent waiting for the first outing is taken
    // from what remains for the later ones.
    const PublicationWait wait{
        .deadline = std::chrono::steady_clock::now() + prepared_transfer_time,
        .gate = request.gate.get(),
        .job = request.job};
    for (const ExistingSource& existing : request.existing) {
        auto published = co_await wait_for_source_publication(request.sources, existing.source,
                                                              wait, import_publication_poll,
                                                              "Cannot prepare the import: ");
        // One outing that cannot be published fails the whole import; no partial list is returned.
        if (!published)
            co_return std::unexpected(std::move(published.error()));
        auto input = application::source_of(**published);
        if (!input)
            co_return std::unexpected(std::move(input.error()));
        // The three lists grow together only after both fallible steps have succeeded, which keeps
        // descriptions and snapshots aligned.
        inputs.described.push_back(existing_input(existing, **published, request.track));
        inputs.snapshots.push_back(std::move(*input));
        inputs.laps.insert(inputs.laps.end(), existing.laps.begin(), existing.laps.end());
    }
    co_return inputs;
}

// `output` must be the path that is read back after the job, as the archive travels through that
// file and the worker's answer carries only the receipt. `existing` is the array of outing
// descriptions, in the order of the snapshots sent with the job.
Json import_arguments(const NativeImportRequest& request, const Uuid& source,
                      const fs::path& output, Json existing) {
    Json arguments = Json::object();
    arguments["path"] = request.path.string();
    arguments["file_revision"] = request.file_revision;
    arguments["mappings"] = request.mappings;
    arguments["time_source_unit"] = request.time_source_unit;
    arguments["source"] = source.to_string();
    arguments["output"] = output.string();
    // The track is sent whole, by value; null tells the worker that the import has none.
    arguments["track"] =
        request.track ? telemetry::track_to_json_value(*request.track) : Json(nullptr);
    arguments["allow_distant_track"] = request.allow_distant_track;
    arguments["allow_without_track"] = request.allow_without_track;
    arguments["existing"] = std::move(existing);
    return arguments;
}

// The staging file read back through a receiver that checks it against the receipt.
application::Task<std::expected<telemetry::PreparedImport, ApplicationError>> read_archive(
    fs::path path, Uuid source, telemetry::TrackHandle track, ImportReceipt receipt,
    std::vector<telemetry::LapPtr> existing_laps,
    PublicationWait wait) {  // by value: the coroutine outlives its caller's temporaries
    if (auto go_on = check_publication_wait(wait, std::chrono::steady_clock::now()); !go_on)
        co_return std::unexpected(std::move(go_on.error()));
    std::error_code error;
    // The overload taking an error code reports a missing or unreadable file as a result instead
    // of throwing.
    const std::uintmax_t length = fs::file_size(path, error);
    if (error)
        co_return std::unexpected(import_failure(error.message()));
    // A cheap comparison before the archive is opened: a receipt naming 4096 bytes with a file of
    // 4000 is refused here.
    if (length != receipt.archive_bytes)
        co_return std::unexpected(import_failure("archive length changed"));
    auto reader = telemetry::NativeArchiveReader::open(path);
    if (!reader)
        co_return std::unexpected(import_failure(reader.error()));
    // The receiver is given everything the archive has to agree with: source, track, length,
    // checksum and lap count. The laps already loaded go in as well, and this function's copy of
    // them is given up.
    auto receiver =
        telemetry::validate_prepared_import_receipt(std::move(*reader), source.bytes, track,
                                                    {.bytes = receipt.archive_bytes,
                                                     .sha256 = receipt.archive_sha256,
                                                     .laps = receipt.lap_count,
                                                     .confirmed_prefix = std::nullopt},
                                                    std::move(existing_laps));
    if (!receiver)
        co_return std::unexpected(import_failure(receiver.error()));
    // Each step has three results: an error ends the import, an empty value means there is more to
    // receive, and a filled one is the finished import.
    while (true) {
        // A job given up, or one past its time, reads no further.
        if (auto go_on = check_publication_wait(wait, std::chrono::steady_clock::now()); !go_on)
            co_return std::unexpected(std::move(go_on.error()));
        auto step = receiver->receive_frozen_import();
        if (!step)
            co_return std::unexpected(import_failure(step.error()));
        if (*step)
            co_return std::move(**step);
        // Suspending between steps keeps a long archive from holding its thread throughout, and
        // lets a cancellation show at the next check.
        co_await application::sleep_for(archive_step_pause);
    }
}

}  // namespace

// Bests are taken over loaded and imported laps together, but the result's `laps` holds the
// imported ones only: with 3 loaded and 2 imported, `best_times` sees 5 and the result carries 2.
PreparedNativeImport finish_native_import(const NativeImportRequest& request,
                                          telemetry::PreparedImport imported,
                                          std::vector<telemetry::LapPtr> existing_laps) {
    // Without a track there are no sectors to time, so the count is zero.
    const std::size_t sectors = request.track ? request.track->sectors().size() : 0;
    // Must come before the result is built, which moves the laps out of `imported`.
    existing_laps.insert(existing_laps.end(), imported.laps.begin(), imported.laps.end());
    telemetry::BestTimes bests = telemetry::best_times(existing_laps, sectors);
    // Starts from a copy of the channels in the request and adds those of the new file. This reads
    // `imported.file`, so it has to precede the move below.
    AvailableExtraChannels channels = request.channels;
    add_available_channels(channels, outing_channel_items(*imported.file));
    return PreparedNativeImport{.source = request.source,
                                .file = std::move(imported.file),
                                .laps = std::move(imported.laps),
                                .optimal = std::move(imported.optimal.lap),
                                .global_optimal = std::move(imported.global_optimal.lap),
                                .best_lap_time = bests.best_lap,
                                .best_sector_times = std::move(bests.best_sectors),
                                .channels = std::move(channels)};
}

// Gives failures found on this side one prefix and the `unavailable` code. Errors that already are
// an `ApplicationError`, such as the worker's own, are passed on without it.
ApplicationError import_failure(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Cannot prepare the import: " + std::string(reason));
}

// Checks that the receipt answers this request and has usable types. Whether the archive matches
// the size, count and checksum is established later, when it is read.
std::expected<ImportReceipt, ApplicationError> check_import_receipt(
    const Json& receipt, const Uuid& source, const std::string& file_revision) {
    // Compared as JSON values, so a missing field or one of another type counts as a mismatch just
    // like a different string.
    if (member(receipt, "source_id") != Json(source.to_string()) ||
        member(receipt, "file_revision") != Json(file_revision))
        return std::unexpected(
            import_failure("worker receipt does not match the requested source"));
    const auto bytes = read_unsigned(member(receipt, "archive_bytes"));
    const auto laps = read_unsigned(member(receipt, "lap_count"));
    // Tests whether a number was present, not whether it is nonzero: a lap count of 0 passes.
    if (!bytes || !laps)
        return std::unexpected(import_failure("worker receipt has an invalid size"));
    const Json digest = member(receipt, "archive_sha256");
    // Only the type is checked here; the digest text goes to the receiver unchanged.
    if (!digest.is_string())
        return std::unexpected(import_failure("worker receipt has no checksum"));
    return ImportReceipt{
        .archive_bytes = *bytes, .lap_count = *laps, .archive_sha256 = digest.get<std::string>()};
}

// `service` and `request` are taken by value so that they live in the coroutine frame across each
// suspension; the helpers awaited below borrow `request` from there.
application::Task<std::expected<PreparedNativeImport, ApplicationError>> prepare_native_import(
    application::AnalysisService service, NativeImportRequest request) {
    // Held in the frame, so it covers the whole import, waits included, and is released on every
    // return path.
    const application::RunningWork running(request.gate.get());
    const PublicationWait first{
        .deadline = std::chrono::steady_clock::now() + prepared_transfer_time,
        .gate = request.gate.get(),
        .job = request.job};
    // Turns away a job already given up before a staging area is created for it.
    if (auto go_on = check_publication_wait(first, std::chrono::steady_clock::now()); !go_on)
        co_return std::unexpected(std::move(go_on.error()));
    // This handle stays alive until the coroutine ends, so the staging area is still there when
    // the archive is read after the job has let go of its own.
    auto staging = ImportStaging::create();
    if (!staging)
        co_return std::unexpected(import_failure(staging.error()));
    const Uuid source = request.source;
    auto existing = co_await existing_inputs(request);
    if (!existing)
        co_return std::unexpected(std::move(existing.error()));
    // Descriptions and snapshots are moved into the job, but `existing->laps` stays behind for
    // reading the archive and for the best times.
    application::JobRequest job{.request = {"__prepare_native_import", "",
                                            import_arguments(request, source, (*staging)->file(),
                                                             std::move(existing->described))},
                                // The loaded outings' snapshots, which the worker then holds.
                                .sources = std::move(existing->snapshots),
                                .token = request.job,
                                .hold = service.hold(),
                                .preparation = {},
                                .completion_hook = {},
                                // The worker call keeps the staging area while it runs.
                                .attachment = *staging,
                                .reserve_sources = false};
    auto outcome = co_await run_worker_job(service, std::move(job), request.client);
    // Failure can show in three places, tested in turn: the call itself, an error reported inside
    // the result, and a result that has neither error nor value.
    if (!outcome)
        co_return std::unexpected(outcome.error());
    // A job cancelled while the worker ran stops here, even if the worker finished its archive.
    if (auto running = application::ensure_job_not_cancelled(request.job); !running)
        co_return std::unexpected(std::move(running.error()));
    const application::AnalysisResult& result = **outcome;
    if (result.error)
        co_return std::unexpected(*result.error);
    if (!result.value)
        co_return std::unexpected(import_failure("worker returned no receipt"));
    auto receipt = check_import_receipt(*result.value, source, request.file_revision);
    if (!receipt)
        co_return std::unexpected(receipt.error());
    // A fresh deadline, so the time the worker took does not count against reading the archive.
    const PublicationWait transfer{
        .deadline = std::chrono::steady_clock::now() + prepared_transfer_time,
        .gate = request.gate.get(),
        .job = request.job};
    // The loaded laps are copied for this call because they are needed again for the best times.
    auto archive = co_await read_archive((*staging)->file(), source, request.track, *receipt,
                                         existing->laps, transfer);
    if (!archive)
        co_return std::unexpected(archive.error());
    // The last point at which a cancellation is noticed; what follows runs without suspending.
    if (auto running = application::ensure_job_not_cancelled(request.job); !running)
        co_return std::unexpected(std::move(running.error()));
    co_return finish_native_import(request, std::move(*archive), std::move(existing->laps));
}

}  // namespace kelvanor::desk
