/*
 * Prepares a change of track for a set of outings by sending their published snapshots to a worker
 * and bringing its results back as checked in-memory objects. A preparation waits for the
 * snapshots, has the worker write one or two archives into staging files, checks the JSON reply
 * against the request, and then reads the archives in steps. The reply is compared with values
 * worked out here from the inputs, and a mismatch ends the preparation with an error. Order
 * matters: a reconfigured outing is received first, because the laps in the main archive are read
 * against it. A selection too large for one worker call is split into groups, run one after
 * another and joined at the end.
 */
#include "kelvanor-desk/files_panel/track_change_preparation.hpp"

#include <algorithm>
#include <numeric>
#include <system_error>

#include "import_staging.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/json_equality.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/records/worker/transfer_receipts.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-application/responsiveness/running_work.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "kelvanor-desk/files_panel/publication_wait.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/native_import/configured_source_receiver.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {

// The outings' inputs, in order, with the published snapshots the worker is sent of them. Outside
// the file's private namespace: the preparation's coroutine frame holds one.
struct TrackChangePublishedInputs {
    // Filled in step with the snapshots below, so entry i of both belongs to outing i.
    application::Json described = application::Json::array();
    std::vector<std::shared_ptr<const application::SourceSnapshot>> snapshots{};
};

namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::same_json;
using application::Uuid;

namespace fs = std::filesystem;

// A missing key, a null value and a parent that is not an object all read as null, so callers can
// look into a reply of unknown shape without testing it first. They cannot tell the three cases
// apart. The result is a copy, not a view into the object.
Json member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

// A track's JSON text names it, and a text past the response limit is refused rather than sent
// or digested.
constexpr std::size_t track_text_limit = 524'288;

// Used both to test that a track fits and to get the text its identity is digested from, so the
// two uses share one limit.
std::expected<std::string, ApplicationError> track_text(const telemetry::Track& track) {
    return application::keep_within_limit(telemetry::track_to_json(track), track_text_limit);
}

// The outing as the worker holds it: the boundary of its published snapshot, with the analysis
// context published beside it that gives it the laps the panel shows, and those laps' identities.
std::expected<Json, ApplicationError> source_input(const TrackChangeSource& source,
                                                   const application::CatalogSnapshot& snapshot,
                                                   const telemetry::TrackHandle& track) {
    // Only whether the text fits matters here, and the text itself is dropped. The track is used
    // below solely for lap identities, so an outing without laps has nothing to check.
    if (track && !source.laps.empty())
        if (auto text = track_text(*track); !text)
            return std::unexpected(std::move(text.error()));
    // Stays empty when nothing was published beside the snapshot, and the boundary is then built
    // without a context.
    std::optional<SourceContext> context;
    if (snapshot.context)
        context = SourceContext{.revision = snapshot.context->generation,
                                .native_revision = snapshot.context->revision,
                                .value = snapshot.context->document};
    Json boundary =
        boundary_reference(source.source, snapshot.snapshot_id, snapshot.boundary->last_ordinal,
                           snapshot.boundary->native_revision, context);
    Json laps = Json::array();
    // The identities keep the order of the outing's laps and are worked out from the file and the
    // track in use before the change, not the one being asked for.
    for (const telemetry::LapPtr& lap : source.laps)
        laps.push_back(catalog_lap_identity(source.source, *source.file, track, *lap).to_string());
    return Json{
        {"boundary", std::move(boundary)}, {"laps", std::move(laps)}, {"enabled", source.enabled}};
}

// Takes 7 whether it is stored as signed or unsigned, and gives nothing for -1, 7.0, "7" or null.
// The unsigned test comes first because a value above the signed 64-bit maximum would not survive
// the signed read in the second test.
std::optional<std::uint64_t> read_unsigned(const Json& value) {
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0))
        return value.get<std::uint64_t>();
    return std::nullopt;
}

// The receipt is read by its record: a fault of its shape is the reader's message, and its
// values are checked against the archive by the receiver.
std::expected<telemetry::DerivedTrackReceipt, ApplicationError> read_receipt(const Json& value) {
    auto receipt = application::decode_operation_arguments<
        application::Record<application::records::worker::LapCountsReceipt>>(Json(value));
    if (!receipt)
        return std::unexpected(track_change_failure(receipt.error().message));
    return telemetry::DerivedTrackReceipt{.bytes = receipt->bytes,
                                          .sha256 = std::move(receipt->sha256),
                                          .lap_counts = std::move(receipt->lap_counts)};
}

// Null is a valid answer meaning no track, so success has two forms: an empty optional and a
// track. Only a value that is present but unreadable is an error.
std::expected<std::optional<telemetry::Track>, ApplicationError> read_track(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    auto track = telemetry::track_from_json_value(value);
    if (!track)
        return std::unexpected(track_change_failure(track.error()));
    return std::move(*track);
}

// No track passes through as a null handle, which later code takes as the track being cleared. A
// track that is there must pass the analysis validation before it is shared as const.
std::expected<telemetry::TrackHandle, ApplicationError> checked_track(
    std::optional<telemetry::Track> track) {
    if (!track)
        return nullptr;
    if (auto valid = track->validate_for_analysis(); !valid)
        return std::unexpected(track_change_failure(valid.error()));
    return std::make_shared<const telemetry::Track>(std::move(*track));
}

// A text member of the reply that may be null or missing, read by its record.
std::expected<std::optional<std::string>, ApplicationError> read_optional_text(const Json& value) {
    auto text = application::decode_operation_arguments<
        application::kinds::Optional<application::kinds::Text>>(Json(value));
    if (!text)
        return std::unexpected(track_change_failure(text.error().message));
    return std::move(*text);
}

// Holds the reply to the kind of selection that was sent: a definition must come back as the same
// JSON, "none" must come back without a track, and a file must keep its revision. For example, a
// "file" selection with revision "a" fails if the reply leaves file_revision out, since null is
// compared with "a".
std::expected<void, ApplicationError> check_selection(const Json& reply, const Json& selection,
                                                      const telemetry::TrackHandle& track) {
    const Json kind = member(selection, "kind");
    if (kind == "definition" && !same_json(member(reply, "track"), member(selection, "track")))
        return std::unexpected(
            track_change_failure("worker returned a different track definition"));
    if (kind == "none" && track)
        return std::unexpected(track_change_failure("worker did not clear the track"));
    // The shape of the revision is checked for every kind of selection, so a number here is
    // refused even when no file was chosen. Its value matters only for the "file" kind below.
    if (auto revision = read_optional_text(member(reply, "file_revision")); !revision)
        return std::unexpected(std::move(revision.error()));
    if (kind == "file" &&
        !same_json(member(reply, "file_revision"), member(selection, "file_revision")))
        return std::unexpected(track_change_failure("worker file revision changed"));
    return {};
}

// The request carries either "restore" or "patch", not both, and a restore wins when it is set.
// asked_configuration makes the same choice, and the two must stay in step or the worker's answer
// will be compared with the wrong expectation.
Json configuration_request(const SourceConfigurationChange& change, const fs::path& output) {
    Json request = {{"source", change.source.to_string()},
                    {"expected_configuration_revision", change.expected_configuration_revision}};
    if (!change.restore.is_null())
        request["restore"] = change.restore;
    else
        request["patch"] = change.patch;
    request["output"] = output.string();
    return request;
}

// A configuration to restore, read as a configuration and checked against the outing it is put
// back on, as the worker puts it back.
std::expected<telemetry::Configuration, ApplicationError> restored_configuration(
    const Json& restore, const telemetry::TelemetryFile& file) {
    auto saved = application::decode_operation_arguments<
        application::Record<application::records::workspace_document::Configuration>>(
        Json(restore));
    if (!saved)
        return std::unexpected(track_change_failure(saved.error().message));
    telemetry::Configuration configuration = channel_configuration_of(*saved);
    // Whether source units are required is taken from the outing as it stands now, not from the
    // saved configuration.
    if (auto checked = telemetry::check_configuration(
            configuration, telemetry::Configuration::of_file(file).requires_source_units);
        !checked)
        return std::unexpected(track_change_failure(checked.error().message));
    return configuration;
}

// The configuration the change asks for, worked out here as the worker should have.
std::expected<telemetry::Configuration, ApplicationError> asked_configuration(
    const SourceConfigurationChange& change, const telemetry::TelemetryFile& file) {
    // A restore is a whole configuration and is taken as such; the patch is not looked at.
    if (!change.restore.is_null())
        return restored_configuration(change.restore, file);
    // A patch without mappings is read as an empty list rather than failing in the decoder, so a
    // change of the time unit alone is a valid patch to decode.
    auto mappings = application::decode_operation_arguments<
        application::kinds::List<application::Record<application::records::channels::Mapping>>>(
        member(change.patch, "mappings").is_null() ? Json::array()
                                                   : member(change.patch, "mappings"));
    if (!mappings)
        return std::unexpected(track_change_failure(mappings.error().message));
    auto time_unit = application::decode_operation_arguments<
        application::kinds::Optional<application::records::units::TimeUnit>>(
        member(change.patch, "time_source_unit"));
    if (!time_unit)
        return std::unexpected(track_change_failure(time_unit.error().message));
    auto configuration =
        application::records::channels::import_choices(*mappings, *time_unit).validate(file);
    // The choices become a full configuration only against the file, so choices that do not suit
    // this outing fail here.
    if (!configuration)
        return std::unexpected(track_change_failure(configuration.error()));
    return std::move(*configuration);
}

// A configuration in the form two are compared in: a role left out is a role without a channel.
Json comparable(telemetry::Configuration configuration) {
    configuration.assignments = telemetry::complete_assignments(configuration.assignments);
    return telemetry::configuration_to_json(configuration);
}

// A job given up, or a transfer past its time, reads no further.
std::expected<void, ApplicationError> still_wanted(const PublicationWait& wait) {
    return check_publication_wait(wait, std::chrono::steady_clock::now());
}

// The deadline counts from the moment of the call, so each call opens a new allowance of
// prepared_transfer_time. The wait holds only a plain pointer to the gate, so the inputs must
// outlive it.
PublicationWait transfer_wait(const TrackChangeInputs& inputs) {
    return {.deadline = std::chrono::steady_clock::now() + prepared_transfer_time,
            .gate = inputs.gate.get(),
            .job = inputs.job};
}

// Each outing waited for until it has a published snapshot, under the preparation's first
// deadline.
application::Task<std::expected<TrackChangePublishedInputs, ApplicationError>> published_inputs(
    const TrackChangeInputs& inputs, PublicationWait wait) {
    // The outings are waited for one at a time under the same deadline. If the allowance were 60
    // seconds and the first outing took 50, the rest would share the last 10.
    TrackChangePublishedInputs published;
    published.snapshots.reserve(inputs.sources.size());
    for (const TrackChangeSource& source : inputs.sources) {
        auto snapshot = co_await wait_for_source_publication(inputs.registry, source.source, wait,
                                                             track_publication_poll,
                                                             "Cannot prepare the track change: ");
        if (!snapshot)
            co_return std::unexpected(std::move(snapshot.error()));
        auto input = application::source_of(**snapshot);
        if (!input)
            co_return std::unexpected(std::move(input.error()));
        auto described = source_input(source, **snapshot, inputs.current_track);
        if (!described)
            co_return std::unexpected(std::move(described.error()));
        // The worker derives the laps from the published samples, so the outing must not be
        // written or still received while its laps are read back against it. A growing outing
        // is refused by its publication already; this catches a writer that came in since.
        if (!source.file->try_is_complete())
            co_return std::unexpected(track_change_failure("a source is no longer immutable"));
        // Both lists grow only after the outing has passed all its checks, which keeps them the
        // same length and in the order of the inputs.
        published.described.push_back(std::move(*described));
        published.snapshots.push_back(std::move(*input));
    }
    co_return published;
}

// The reconfigured outing read back and checked against the change the worker reports.
// The reply and the inputs live in the awaiting preparation; the path is its own.
application::Task<std::expected<telemetry::FileHandle, ApplicationError>> receive_configuration(
    const Json& reply, const TrackChangeInputs& inputs, fs::path path) {
    // Dereferenced without a test, so this coroutine may be called only when a configuration
    // change was asked for; the preparation does so only when it made a second staging area.
    const SourceConfigurationChange& asked = *inputs.configuration;
    const Json change = member(reply, "configuration");
    // Read by its record first, so a change of the wrong shape fails with the reader's message.
    auto read = application::decode_operation_arguments<
        application::Record<application::records::workspace_document::ConfigurationChange>>(
        Json(change));
    if (!read)
        co_return std::unexpected(track_change_failure(read.error().message));
    // The identifiers are compared as text. A reply without a source reads as null, equals none of
    // them and ends in the error below.
    const auto source =
        std::find_if(inputs.sources.begin(), inputs.sources.end(), [&](const TrackChangeSource& s) {
            return member(change, "source") == s.source.to_string();
        });
    if (source == inputs.sources.end())
        co_return std::unexpected(track_change_failure("configured source is not in this context"));
    const telemetry::Configuration current = telemetry::Configuration::of_file(*source->file);
    // Four things must agree before the archive is read: the outing is the one asked about, its
    // configuration is still at the revision the request expected, the worker started from that
    // same configuration, and it transferred as many samples as the file holds. A missing or
    // negative count reads as an empty optional, which differs from any count and so fails too.
    if (source->source != asked.source ||
        asked.expected_configuration_revision != current.fingerprint() ||
        !same_json(member(change, "before"), telemetry::configuration_to_json(current)) ||
        read_unsigned(member(reply, "source_samples_transferred")) != source->file->sample_count())
        co_return std::unexpected(
            track_change_failure("configured source changed since preparation"));
    // The expected result is derived from the request and the current file, so the worker's own
    // "after" is tested rather than taken over.
    auto asked_after = asked_configuration(asked, *source->file);
    if (!asked_after)
        co_return std::unexpected(asked_after.error());
    // Kept beyond the next check, because the archive's contents are compared with it again once
    // they have been received. Both sides of each comparison must go through comparable, or an
    // unassigned role listed on one side and left out on the other would count as a difference.
    const Json after = comparable(std::move(*asked_after));
    if (!same_json(after, comparable(channel_configuration_of(read->after))))
        co_return std::unexpected(
            track_change_failure("worker returned different channel choices"));
    auto receipt = application::decode_operation_arguments<
        application::Record<application::records::worker::InputReceipt>>(member(change, "receipt"));
    if (!receipt)
        co_return std::unexpected(track_change_failure(receipt.error().message));
    std::error_code error;
    // The overload with an error code is used so that a missing or unreadable file becomes a
    // returned error and not an exception out of the coroutine.
    const std::uintmax_t length = fs::file_size(path, error);
    if (error)
        co_return std::unexpected(track_change_failure(error.message()));
    // The length is compared before the archive is opened, so a file cut short is refused without
    // reading its contents. The digest from the receipt goes to the receiver below.
    if (length != receipt->bytes)
        co_return std::unexpected(track_change_failure("configured source archive length changed"));
    auto reader = telemetry::NativeArchiveReader::open(path);
    if (!reader)
        co_return std::unexpected(track_change_failure(reader.error()));
    auto receiver = telemetry::open_configured_source(
        std::move(*reader), source->source.bytes, *source->file,
        {.bytes = receipt->bytes, .sha256 = std::move(receipt->sha256)});
    if (!receiver)
        co_return std::unexpected(track_change_failure(receiver.error()));
    // A new allowance starts here, so time spent waiting for publications or for the worker does
    // not shorten this transfer.
    const PublicationWait wait = transfer_wait(inputs);
    while (true) {
        if (auto go_on = still_wanted(wait); !go_on)
            co_return std::unexpected(std::move(go_on.error()));
        auto step = receiver->receive_configured_source();
        if (!step)
            co_return std::unexpected(track_change_failure(step.error()));
        // An empty step means the outing is not complete yet. The pause between steps suspends the
        // coroutine, and the wait is tested again before each further step, so a job given up
        // stops the transfer partway.
        if (!*step) {
            co_await application::sleep_for(archive_step_pause);
            continue;
        }
        // The earlier check covered only what the reply said; this one covers the configuration
        // that the received samples actually carry.
        if (!same_json(comparable(telemetry::Configuration::of_file(**step)), after))
            co_return std::unexpected(
                track_change_failure("configured samples and choices disagree"));
        co_return std::make_shared<const telemetry::TelemetryFile>(std::move(**step));
    }
}

// The inputs and the checked reply live in the awaiting preparation; the path is its own.
application::Task<std::expected<telemetry::DerivedTrack, ApplicationError>> read_archive(
    fs::path path, const TrackChangeInputs& inputs, const CheckedTrackReply& checked,
    PublicationWait wait) {
    // The inputs given here must already hold the reconfigured file in place of the old one, since
    // each outing's file is handed to the receiver as the one its laps belong to.
    std::error_code error;
    const std::uintmax_t length = fs::file_size(path, error);
    if (error)
        co_return std::unexpected(track_change_failure(error.message()));
    if (length != checked.receipt.bytes)
        co_return std::unexpected(track_change_failure("archive length changed"));
    // Passed in the order of the inputs, which is also the order the worker was sent them in. The
    // bests are later matched to the outings by position, so this order must not change.
    std::vector<telemetry::DerivedTrackInput> sources;
    for (const TrackChangeSource& source : inputs.sources)
        sources.push_back({source.file, source.source.bytes, source.enabled});
    auto receiver = telemetry::DerivedTrackReceiver::open(path.string(), std::move(sources),
                                                          checked.track, checked.receipt);
    if (!receiver)
        co_return std::unexpected(track_change_failure(receiver.error()));
    while (true) {
        if (auto go_on = still_wanted(wait); !go_on)
            co_return std::unexpected(std::move(go_on.error()));
        auto frame = (*receiver)->next_frame();
        if (!frame)
            co_return std::unexpected(track_change_failure(frame.error()));
        // Only a finished result ends the loop. Any other frame means more is to come, and the
        // deadline and the job are tested before the next one.
        if (auto* done = std::get_if<telemetry::DerivedTrack>(&*frame))
            co_return std::move(*done);
        co_await application::sleep_for(archive_step_pause);
    }
}

// The bests over the enabled outings' new laps, for the new track's sectors.
void take_best_times(PreparedTrackChange& prepared, const std::vector<TrackChangeSource>& sources) {
    std::vector<telemetry::LapPtr> laps;
    // Outings and sources are matched by index, so with three outings and the second disabled, the
    // laps of the first and third count. The sources serve only for their enabled flags; the laps
    // come from the prepared outings.
    for (std::size_t i = 0; i < prepared.outings.size() && i < sources.size(); ++i)
        if (sources[i].enabled)
            laps.insert(laps.end(), prepared.outings[i].laps.begin(),
                        prepared.outings[i].laps.end());
    // Without a track there are no sectors to time, so zero is passed and only whole laps are left
    // to compare. The prepared track and outings must therefore be set before this runs.
    telemetry::BestTimes bests =
        telemetry::best_times(laps, prepared.track ? prepared.track->sectors().size() : 0);
    prepared.best_lap_time = bests.best_lap;
    prepared.best_sector_times = std::move(bests.best_sectors);
}

}  // namespace

// Gives a reason the common prefix and the unavailable code, so "archive length changed" is shown
// as "Cannot prepare the track change: archive length changed". Reasons should be passed bare, or
// the prefix appears twice.
ApplicationError track_change_failure(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Cannot prepare the track change: " + std::string(reason));
}

// The source list must match in order as well as content, because later steps match outings by
// position. When no reconfiguration was asked for, the reply must say so: a sample count of
// exactly 0, with a missing count refused, and a configuration that is null or absent. When one
// was asked for, those members are left to receive_configuration.
std::expected<void, ApplicationError> check_reply_sources(const Json& reply,
                                                          const TrackChangeInputs& inputs) {
    Json ids = Json::array();
    for (const TrackChangeSource& source : inputs.sources)
        ids.push_back(source.source.to_string());
    if (!same_json(member(reply, "sources"), ids))
        return std::unexpected(
            track_change_failure("worker sources do not match the prepared inputs"));
    const Json samples = member(reply, "source_samples_transferred");
    if (!inputs.configuration &&
        (!samples.is_number_integer() || samples.get<std::int64_t>() != 0 ||
         !member(reply, "configuration").is_null()))
        return std::unexpected(track_change_failure("unexpected source reconfiguration"));
    return {};
}

// Turns the reply into typed values in a fixed order: receipt, track, identity, selection, path.
// Nothing is read from the archive here, and the receipt returned is what read_archive later holds
// the file to.
std::expected<CheckedTrackReply, ApplicationError> check_track_reply(
    const Json& reply, const TrackChangeInputs& inputs, const PublicationWait& wait) {
    auto receipt = read_receipt(member(reply, "receipt"));
    if (!receipt)
        return std::unexpected(receipt.error());
    auto read = read_track(member(reply, "track"));
    if (!read)
        return std::unexpected(read.error());
    // A change given up meanwhile (during the reconfigured outing's transfer) is told as such,
    // whatever the rest of the reply holds.
    if (auto go_on = still_wanted(wait); !go_on)
        return std::unexpected(std::move(go_on.error()));
    // The validated handle replaces the plain track, and the remaining checks work on it.
    auto track = checked_track(std::move(*read));
    if (!track)
        return std::unexpected(track.error());
    // Stays null without a track, and the reply's track_id must then be null as well.
    Json identity = nullptr;
    if (*track) {
        auto text = track_text(**track);
        if (!text)
            return std::unexpected(std::move(text.error()));
        // The digest is taken over the text written again from the track that was read, not over
        // the reply's own JSON. A track that lost or altered something in reading therefore gives
        // another identity and is refused below.
        identity = application::identity_digest(Uuid::nil(), "track", *text).to_string();
    }
    if (!same_json(member(reply, "track_id"), identity))
        return std::unexpected(track_change_failure("worker track identity changed"));
    if (auto selected = check_selection(reply, inputs.selection, *track); !selected)
        return std::unexpected(selected.error());
    auto path = read_optional_text(member(reply, "path"));
    if (!path)
        return std::unexpected(std::move(path.error()));
    return CheckedTrackReply{
        .receipt = std::move(*receipt), .track = std::move(*track), .track_path = std::move(*path)};
}

// The inputs are taken by value so that they live in this coroutine's frame. The helper coroutines
// hold references to them across their suspensions, so each helper must be awaited here and not
// left to run on.
application::Task<std::expected<PreparedTrackChange, ApplicationError>>
prepare_track_change_with_worker(application::AnalysisService service, Uuid client,
                                 TrackChangeInputs inputs) {
    // Held for the whole coroutine, through every suspension and early return.
    const application::RunningWork running(inputs.gate.get());
    // The first deadline covers the first check and the waits for every outing's publication.
    const PublicationWait first = transfer_wait(inputs);
    if (auto go_on = still_wanted(first); !go_on)
        co_return std::unexpected(std::move(go_on.error()));
    auto staging = ImportStaging::create();
    if (!staging)
        co_return std::unexpected(import_failure(staging.error()));
    // Stays null unless a reconfiguration was asked for, and later steps use it as the test for
    // that. The worker writes the reconfigured outing and the derived laps to separate files,
    // hence the second area.
    std::shared_ptr<ImportStaging> configured;
    if (inputs.configuration) {
        auto second = ImportStaging::create();
        if (!second)
            co_return std::unexpected(import_failure(second.error()));
        configured = std::move(*second);
    }
    auto published = co_await published_inputs(inputs, first);
    if (!published)
        co_return std::unexpected(std::move(published.error()));
    // The configuration is sent as an explicit null when there is none, and check_reply_sources
    // expects the same of the reply.
    Json arguments = {{"selection", inputs.selection},
                      {"sources", std::move(published->described)},
                      {"output", (*staging)->file().string()},
                      {"allow_distant_track", inputs.allow_distant_track},
                      {"allow_without_track", inputs.allow_without_track},
                      {"configuration",
                       configured ? configuration_request(*inputs.configuration, configured->file())
                                  : Json(nullptr)}};
    // The worker call keeps the staging areas while it runs.
    auto areas =
        std::make_shared<std::pair<std::shared_ptr<ImportStaging>, std::shared_ptr<ImportStaging>>>(
            *staging, configured);
    auto job = service.prepare_batch({"__prepare_track_change", "", std::move(arguments)},
                                     std::move(published->snapshots), areas, inputs.job);
    if (!job)
        co_return std::unexpected(job.error());
    auto outcome = co_await run_worker_job(service, std::move(*job), client);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    // Tested before the result is looked at, so a job cancelled during the worker call is reported
    // as cancelled even if the worker also returned an error.
    if (auto running = application::ensure_job_not_cancelled(inputs.job); !running)
        co_return std::unexpected(std::move(running.error()));
    // Refers into the outcome, which must stay in scope until the last use of the reply near the
    // end.
    const application::AnalysisResult& result = **outcome;
    // The worker's own error is passed on as it is, without the prefix.
    if (result.error)
        co_return std::unexpected(*result.error);
    if (!result.value)
        co_return std::unexpected(track_change_failure("missing worker response"));
    if (auto sources = check_reply_sources(*result.value, inputs); !sources)
        co_return std::unexpected(sources.error());
    // The reconfigured outing is read back and checked before the reply's track is looked at.
    std::optional<telemetry::FileHandle> reconfigured;
    // The original inputs are kept beside this copy because receive_configuration compares the
    // worker's change with the file as it was before.
    TrackChangeInputs timed = inputs;  // the reconfigured outing takes its source's place
    if (configured) {
        auto received = co_await receive_configuration(*result.value, inputs, configured->file());
        if (!received)
            co_return std::unexpected(received.error());
        reconfigured = *received;
        // From here the archive's laps are read against the new file. Skipping this replacement
        // would hand the receiver the old file for an outing the worker has already reconfigured.
        for (TrackChangeSource& source : timed.sources)
            if (source.source == inputs.configuration->source)
                source.file = *received;
    }
    // The archive's transfer has its own deadline, from the reading of the reply's track.
    const PublicationWait transfer = transfer_wait(inputs);
    auto checked = check_track_reply(*result.value, inputs, transfer);
    if (!checked)
        co_return std::unexpected(checked.error());
    auto derived = co_await read_archive((*staging)->file(), timed, *checked, transfer);
    if (!derived)
        co_return std::unexpected(derived.error());
    if (auto running = application::ensure_job_not_cancelled(inputs.job); !running)
        co_return std::unexpected(std::move(running.error()));
    // The checked reply and the derived result are moved from here and must not be used
    // afterwards. Without a reconfiguration, configuration_change is null and reconfigured is
    // empty.
    PreparedTrackChange prepared{.outings = std::move(derived->sources),
                                 .global_optimal = std::move(derived->global_optimal),
                                 .track = std::move(checked->track),
                                 .track_path = std::move(checked->track_path),
                                 .reconfigured = std::move(reconfigured),
                                 .configuration_change = member(*result.value, "configuration"),
                                 .best_lap_time = std::nullopt,
                                 .best_sector_times = {},
                                 .channels = std::move(inputs.channels)};
    take_best_times(prepared, inputs.sources);
    // Only a reconfigured outing can bring channels the list does not have yet; otherwise the list
    // is handed on as it came.
    if (prepared.channels && prepared.reconfigured)
        add_available_channels(*prepared.channels, outing_channel_items(**prepared.reconfigured));
    co_return prepared;
}

namespace {

// The outings split, in order, into groups the worker takes; an outing holding more laps than
// a group may goes alone, and the worker's refusal of it is the change's.
std::vector<std::vector<TrackChangeSource>> worker_source_groups(
    std::vector<TrackChangeSource> sources) {
    // If a group could hold 10 laps, outings of 4, 5 and 3 laps would become {4, 5} and {3}, since
    // 9 + 3 passes the limit. The test for an empty list must come first, because the others look
    // at the last group. Groups are filled in order and not repacked, so joining them gives back
    // the original order.
    std::vector<std::vector<TrackChangeSource>> groups;
    std::size_t laps = 0;
    for (TrackChangeSource& source : sources) {
        if (groups.empty() || groups.back().size() == track_change_group_sources ||
            laps + source.laps.size() > track_change_group_laps) {
            groups.emplace_back();
            laps = 0;
        }
        laps += source.laps.size();
        groups.back().push_back(std::move(source));
    }
    return groups;
}

}  // namespace

// The entry for any number of outings: a selection within both limits takes the plain path, and a
// larger one is prepared group by group and joined.
application::Task<std::expected<PreparedTrackChange, ApplicationError>>
prepare_track_change_in_groups(application::AnalysisService service, Uuid client,
                               TrackChangeInputs inputs) {
    const bool fits = inputs.sources.size() <= track_change_group_sources &&
                      std::accumulate(inputs.sources.begin(), inputs.sources.end(), std::size_t{0},
                                      [](std::size_t sum, const TrackChangeSource& source) {
                                          return sum + source.laps.size();
                                      }) <= track_change_group_laps;
    // A reconfiguration is not split, whatever its size. Each part would carry the same change,
    // and receive_configuration fails for a part that does not contain the outing concerned.
    if (fits || inputs.configuration)
        co_return co_await prepare_track_change_with_worker(std::move(service), client,
                                                            std::move(inputs));
    std::optional<PreparedTrackChange> joined;
    // Copied before the next line moves the outings into their groups and leaves the inputs
    // without them.
    const std::vector<TrackChangeSource> sources = inputs.sources;  // for the bests over all
    for (std::vector<TrackChangeSource>& group : worker_source_groups(std::move(inputs.sources))) {
        // Copies the selection, the job and the other settings for each part; only the outings
        // differ.
        TrackChangeInputs part = inputs;
        part.sources = std::move(group);
        // The parts run one after another, each with its own deadlines. The first failure ends the
        // whole change, and the parts already prepared are dropped.
        auto prepared = co_await prepare_track_change_with_worker(service, client, std::move(part));
        if (!prepared)
            co_return std::unexpected(std::move(prepared.error()));
        if (!joined) {
            joined = std::move(*prepared);
            // The first part supplies the track and everything else that is not per outing. Its
            // global optimal covers only its own group, so it is cleared rather than passed off as
            // that of all outings.
            joined->global_optimal.reset();
            joined->grouped = true;
            continue;
        }
        for (telemetry::DerivedTrackSource& outing : prepared->outings)
            joined->outings.push_back(std::move(outing));
    }
    // Replaces the bests of the first part with those over all outings, which relies on the joined
    // outings being in the order of the copied sources. There is at least one part here, since an
    // empty selection fits and has already returned above.
    take_best_times(*joined, sources);
    co_return std::move(*joined);
}

}  // namespace kelvanor::desk
