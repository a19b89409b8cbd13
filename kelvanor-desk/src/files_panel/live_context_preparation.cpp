
/*
 * Freezes the selected laps of live sources into prepared sources, one source after another. For
 * each source it captures a snapshot at the selection's boundary, has a worker job produce an
 * archive in a staging area, checks the worker's reply against the selection, and reads the
 * archive back step by step. The steps are coroutines that share one wait and one job, so a passed
 * deadline or a cancelled job ends the work between steps. The first error ends the whole
 * preparation, and results keep the order of the selections and of the laps within them.
 */
#include "kelvanor-desk/files_panel/live_context_preparation.hpp"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "import_staging.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/transfer_receipts.hpp"
#include "kelvanor-application/responsiveness/running_work.hpp"
#include "kelvanor-application/telemetry_sources/live_boundary_capture.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "kelvanor-desk/files_panel/publication_wait.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
using Prepared = std::expected<PreparedLiveSource, ApplicationError>;

// Shared by all sources: if the first takes 50 seconds, 10 are left for the rest. The deadline is
// tested before each capture try and between archive steps. The worker job is not handed it, but
// its running time still counts.
constexpr std::chrono::seconds live_preparation_time{60};
// A source that stays busy is asked at most about ten times a second.
constexpr std::chrono::milliseconds busy_capture_pause{100};

// A missing key, a null member and a reply that is no object all give null, so callers can compare
// a member directly without first testing that it is there.
Json reply_member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

// Posting to the coroutine's own executor queues the rest of the coroutine behind work already
// waiting there, so a long archive does not hold the executor from its first frame to its last.
application::Task<void> yield_between_frames() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Counts entries, not distinct laps: a lap listed in two selections counts twice.
std::size_t lap_count(const std::vector<LiveSourceSelection>& selections) {
    std::size_t laps = 0;
    for (const LiveSourceSelection& selection : selections)
        laps += selection.laps.size();
    return laps;
}

// All or nothing: one lap without an identity fails the selection, and prepare_source calls this
// first so that no capture or worker job is started for it. The selection's order is kept.
std::expected<std::vector<Uuid>, ApplicationError> captured_identities(
    const LiveSourceSelection& selection) {
    std::vector<Uuid> identities;
    for (const auto& lap : selection.laps) {
        if (!lap)
            return std::unexpected(
                live_selection_failure("a captured lap identity is unavailable"));
        identities.push_back(*lap);
    }
    return identities;
}

// The source at the selection's boundary; a busy source is looked at again after a pause until
// the wait's deadline passes.
application::Task<std::expected<application::SnapshotHandle, ApplicationError>> capture(
    const LiveSourceSelection& selection, const LiveContextServices& services,
    const PublicationWait& wait) {
    while (true) {
        // Checked before every try, the first included, so a wait that ran out during the pause
        // ends here without another capture.
        if (auto go_on = check_publication_wait(wait, std::chrono::steady_clock::now()); !go_on)
            co_return std::unexpected(std::move(go_on.error()));
        if (!services.sources)
            co_return std::unexpected(live_selection_failure("source publication is unavailable"));
        auto captured = co_await application::capture_live_boundary(
            services.sources->catalog(), selection.source, selection.input_boundary,
            selection.native_revision, services.job);
        // Only a busy error leads to another round; a snapshot or any other error goes straight
        // back to the caller.
        if (captured || captured.error().code != ErrorCode::busy)
            co_return captured;
        co_await application::sleep_for(busy_capture_pause);
    }
}

// Source, ordinal and revision come from the captured snapshot, while check_reply compares the
// reply with the selection, so a difference between the two can show up there.
Json live_context_arguments(const application::CatalogSnapshot& snapshot,
                            const std::filesystem::path& output, const std::vector<Uuid>& laps,
                            std::optional<std::uint64_t> confirmed_prefix) {
    Json boundary = Json::object();
    boundary["source"] = snapshot.boundary->source_id.to_string();
    boundary["snapshot"] = snapshot.snapshot_id.to_string();
    boundary["through"] = snapshot.boundary->last_ordinal;
    boundary["native_revision"] = snapshot.boundary->native_revision
                                      ? Json(*snapshot.boundary->native_revision)
                                      : Json(nullptr);
    boundary["analysis_context"] = application::analysis_context_for_request(snapshot);
    boundary["query"] = "prepare";
    Json lap_texts = Json::array();
    for (const Uuid& lap : laps)
        lap_texts.push_back(lap.to_string());
    Json arguments = Json::object();
    arguments["boundary"] = std::move(boundary);
    arguments["output"] = output.string();
    arguments["laps"] = std::move(lap_texts);
    // The test is for presence, not value: a confirmed prefix of 0 is sent as 0, and only an
    // absent one as null.
    arguments["confirmed_prefix"] = confirmed_prefix ? Json(*confirmed_prefix) : Json(nullptr);
    return arguments;
}

// The worker names a track context by the digest of the source and the track's JSON.
Json expected_track(const LiveSourceSelection& selection) {
    // Without a track the expected value is null, which a reply matches with a null track or with
    // none at all.
    if (!selection.track)
        return nullptr;
    return application::identity_digest(selection.source, "track",
                                        telemetry::track_to_json(*selection.track))
        .to_string();
}

std::expected<telemetry::PreparedImportReceipt, ApplicationError> check_reply(
    const Json& reply, const LiveSourceSelection& selection, const Json& arguments) {
    // Laps are compared as whole arrays, so order matters: a request for laps A, B refuses a reply
    // of B, A. prepare_source later pairs laps by index and depends on this.
    if (reply_member(reply, "source") != Json(selection.source.to_string()) ||
        reply_member(reply, "input_boundary") != Json(selection.input_boundary) ||
        reply_member(reply, "native_revision") != Json(selection.native_revision) ||
        reply_member(reply, "laps") != arguments["laps"])
        return std::unexpected(
            live_selection_failure("the worker returned a different input boundary or lap order"));
    if (reply_member(reply, "track") != expected_track(selection))
        return std::unexpected(
            live_selection_failure("the worker prepared a different track context"));
    auto receipt = application::read_value<
        application::Record<application::records::worker::LapPrefixReceipt>>(
        reply_member(reply, "receipt"));
    if (!receipt)
        return std::unexpected(live_selection_failure(receipt.error()));
    return telemetry::PreparedImportReceipt{.bytes = receipt->bytes,
                                            .sha256 = std::move(receipt->sha256),
                                            .laps = receipt->laps,
                                            .confirmed_prefix = receipt->confirmed_prefix};
}

// The archive read back one frame per step, with a look at the wait between two steps.
application::Task<std::expected<telemetry::FrozenLiveImport, ApplicationError>> read_frozen(
    std::filesystem::path path, const LiveSourceSelection& selection,
    telemetry::PreparedImportReceipt receipt, PublicationWait wait) {
    if (auto go_on = check_publication_wait(wait, std::chrono::steady_clock::now()); !go_on)
        co_return std::unexpected(std::move(go_on.error()));
    auto reader = telemetry::NativeArchiveReader::open(path);
    if (!reader)
        co_return std::unexpected(live_selection_failure(reader.error()));
    // The confirmed prefix is passed as a flag and a number. With none, the number is 0 and the
    // false flag tells it apart from a real prefix of 0.
    auto receiver = telemetry::open_frozen_live_import(
        std::move(*reader), selection.source.bytes, selection.track, receipt,
        selection.confirmed_prefix.has_value(), selection.confirmed_prefix.value_or(0));
    if (!receiver)
        co_return std::unexpected(live_selection_failure(receiver.error()));
    while (true) {
        if (auto go_on = check_publication_wait(wait, std::chrono::steady_clock::now()); !go_on)
            co_return std::unexpected(std::move(go_on.error()));
        auto step = receiver->receive_frozen_live_import();
        if (!step)
            co_return std::unexpected(live_selection_failure(step.error()));
        // An empty step means the import is not complete yet, so the loop goes on; a filled one
        // holds the finished import and ends the read.
        if (*step)
            co_return std::move(**step);
        co_await yield_between_frames();
    }
}

// The parameters are references held across suspensions, so they must outlive the task.
// prepare_live_context ensures this by awaiting it at once with objects from its own frame.
application::Task<Prepared> prepare_source(const LiveSourceSelection& selection,
                                           const LiveContextServices& services,
                                           const PublicationWait& wait) {
    auto identities = captured_identities(selection);
    if (!identities)
        co_return std::unexpected(std::move(identities.error()));
    auto snapshot = co_await capture(selection, services, wait);
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    auto staging = ImportStaging::create();
    if (!staging)
        co_return std::unexpected(import_failure(staging.error()));
    auto input = application::source_of(**snapshot);
    if (!input)
        co_return std::unexpected(std::move(input.error()));
    // Kept in this frame after the job is made, because check_reply compares the reply's laps with
    // the ones sent here.
    Json arguments = live_context_arguments(**snapshot, (*staging)->file(), *identities,
                                            selection.confirmed_prefix);
    // The worker call keeps the staging area while it runs.
    auto job = services.service.prepare_batch({"__prepare_live_context", "", arguments},
                                              {std::move(*input)}, *staging, services.job);
    if (!job)
        co_return std::unexpected(std::move(job.error()));
    auto outcome = co_await run_worker_job(services.service, std::move(*job), services.client);
    if (!outcome)
        co_return std::unexpected(std::move(outcome.error()));
    // The job may have been cancelled while the worker ran; its outcome is then dropped before it
    // is looked at.
    if (auto running = application::ensure_job_not_cancelled(services.job); !running)
        co_return std::unexpected(std::move(running.error()));
    const application::AnalysisResult& result = **outcome;
    // Failure has two layers: an error from run_worker_job means there is no result, while this
    // one is carried inside a result that did arrive.
    if (result.error)
        co_return std::unexpected(*result.error);
    if (!result.value)
        co_return std::unexpected(live_selection_failure("the worker returned no frozen context"));
    auto receipt = check_reply(*result.value, selection, arguments);
    if (!receipt)
        co_return std::unexpected(std::move(receipt.error()));
    auto frozen = co_await read_frozen((*staging)->file(), selection, std::move(*receipt), wait);
    if (!frozen)
        co_return std::unexpected(std::move(frozen.error()));
    // The loop below indexes both lists by the identities' count, so three identities with two
    // frozen laps must stop here.
    if (frozen->laps.size() != identities->size())
        co_return std::unexpected(live_selection_failure("frozen lap count changed"));
    // Set while the import is still whole; its file and laps are moved out below.
    frozen->set_retention(
        {.first = services.job.first_retention(), .second = services.job.second_retention()});
    PreparedLiveSource prepared{.confirmed_prefix = selection.confirmed_prefix,
                                .source = selection.source,
                                .input_boundary = selection.input_boundary,
                                .native_revision = selection.native_revision,
                                .laps = {},
                                .file = std::move(frozen->file)};
    for (std::size_t i = 0; i < identities->size(); ++i)
        prepared.laps.emplace_back((*identities)[i], std::move(frozen->laps[i]));
    co_return prepared;
}

}  // namespace

// The cause follows a fixed lead, as in "Cannot prepare live selection: frozen lap count changed".
ApplicationError live_selection_failure(std::string_view cause) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Cannot prepare live selection: " + std::string(cause));
}

// Both arguments are taken by value, so they live in the coroutine's frame for as long as
// prepare_source refers to them. If a later source fails, those already prepared are discarded; an
// empty selection list gives an empty result.
application::Task<std::expected<std::vector<PreparedLiveSource>, ApplicationError>>
prepare_live_context(std::vector<LiveSourceSelection> selections, LiveContextServices services) {
    // The lap limit applies to the sum over all sources: with the 16 the message names, two
    // sources of 10 and 7 laps are refused. This comes before any work is registered or started.
    if (selections.size() > live_selection_source_limit ||
        lap_count(selections) > live_selection_lap_limit)
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Live selection supports four source snapshots and 16 prepared live laps."));
    // Lives until the coroutine ends, so it covers every return below, errors included.
    const application::RunningWork running(services.gate);
    // One deadline bounds every wait of the whole preparation, over all sources.
    const PublicationWait wait{.deadline = std::chrono::steady_clock::now() + live_preparation_time,
                               .gate = services.gate,
                               .job = services.job};
    std::vector<PreparedLiveSource> prepared;
    prepared.reserve(selections.size());
    for (const LiveSourceSelection& selection : selections) {
        auto source = co_await prepare_source(selection, services, wait);
        if (!source)
            co_return std::unexpected(std::move(source.error()));
        prepared.push_back(std::move(*source));
    }
    co_return prepared;
}

}  // namespace kelvanor::desk
