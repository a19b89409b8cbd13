/*
 * Answers a request for a configured detector's events by checking it against a published snapshot
 * and queueing a worker job; the events themselves are not computed here. prepare_detector_query
 * gathers the detector, its script and the settings into one selection without waiting on
 * anything. query_detector_events then captures the source data and submits the job, by one path
 * for plain queries and another for queries with a reference lap. The caller gets the job's id and
 * capture context, marked as queued. DetectorQueriesFeature offers this as a background operation
 * and refuses direct reads and workspace changes.
 */
#include "kelvanor-desk/root/detector_queries.hpp"

#include <cmath>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/structural/setting_overrides.hpp"
#include "kelvanor-desk/root/detector_script.hpp"
#include "page/structural/json_member.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
using application::Uuid;
namespace rc = application::records::root_commands;
namespace ss = application::records::script_settings;
namespace lq = application::records::lap_queries;
namespace ts = telemetry::scripting;
using structural::member;

constexpr std::string_view feature_id = "detector_events";
constexpr std::string_view window_text =
    "Use an ordered finite time range, 1\u2013128 events and at most sixteen filters.";
constexpr std::string_view unpublished_text =
    "A coherent page configuration has not been published yet.";

std::unexpected<ApplicationError> refuse(ErrorCode code, std::string_view message) {
    return std::unexpected(ApplicationError::make(code, message));
}

std::expected<void, ApplicationError> check_window(const rc::Query& query) {
    // The finite test matters apart from the comparison, as an infinite end would pass start <=
    // end. A range with start equal to end is accepted.
    const bool ordered =
        std::isfinite(query.start) && std::isfinite(query.end) && query.start <= query.end;
    if (!ordered || query.limit < 1 || query.limit > detector_query_max_events ||
        query.filters.size() > detector_query_max_filters)
        return refuse(ErrorCode::invalid_arguments, window_text);
    for (const auto& filter : query.filters) {
        if (auto bounds = check_event_value_bounds(filter); !bounds)
            return bounds;
    }
    return {};
}

// The page's detector entry with the query's identity, first in list order.
std::expected<ss::SavedDetector, ApplicationError> configured_detector(const Json& page,
                                                                       const Uuid& detector) {
    const Json* events = member(page, "events");
    // A page without events or without detectors leaves a null here and ends in the same refusal
    // as an unknown identity.
    const Json* detectors = events ? member(*events, "detectors") : nullptr;
    const std::string id = detector.to_string();
    const Json* entry = nullptr;
    if (detectors && detectors->is_array()) {
        for (const Json& candidate : *detectors) {
            const Json* candidate_id = member(candidate, "id");
            if (candidate_id && *candidate_id == id) {
                entry = &candidate;
                break;
            }
        }
    }
    if (entry == nullptr)
        return refuse(ErrorCode::invalid_arguments, "The detector is not configured on this page.");
    auto decoded = application::read_value<application::Record<ss::SavedDetector>>(Json(*entry));
    if (!decoded)
        return refuse(ErrorCode::invalid_arguments, decoded.error());
    return std::move(*decoded);
}

// The library's file of the detector's script; null when the detector names none or the
// library has no such file. A file the library could not read or run is refused.
std::expected<std::shared_ptr<const LibraryScript>, ApplicationError> library_entry(
    const ss::SavedDetector& detector, const application::PublishedSnapshot& snapshot) {
    // Null is a normal answer here, unlike the refusal below: prepare_detector_query does not stop
    // on it but hands it to prepare_detector_script.
    const LibraryScripts library = structural::published_script_library(snapshot);
    if (!detector.script_name || !library)
        return nullptr;
    for (const auto& script : *library) {
        // Modules are skipped even when the name matches, so a detector can't pick a module file
        // as its script.
        if (!script || script->module || script->file_name != *detector.script_name)
            continue;
        // Only the named file's state counts; a broken script elsewhere in the library does not
        // stop this query.
        if (script->error || script->read_failed)
            return refuse(ErrorCode::invalid_arguments,
                          "The detector's library source is unavailable or invalid. Reload and "
                          "inspect it.");
        return script;
    }
    return nullptr;
}

// The global values with the page's own laid over them.
ts::ScriptSettings effective_settings(const Json& page,
                                      const application::PublishedSnapshot& snapshot) {
    const ts::ScriptSettings global = structural::published_global_script_settings(snapshot);
    const Json* own = member(page, "settings");
    if (own == nullptr)
        return global;
    auto overrides =
        application::read_value<application::records::units::ScriptSettings>(Json(*own));
    // Page settings that can't be decoded are ignored and the global values are used, so they do
    // not make the query fail.
    return overrides ? merge_script_settings(global, *overrides) : global;
}

std::optional<Uuid> reference_lap(const rc::Query& query) {
    if (!query.reference)
        return std::nullopt;
    if (const Uuid* lap = std::get_if<Uuid>(&query.reference->value))
        return *lap;
    return std::get<lq::ReferenceSource>(query.reference->value).lap;
}

// Puts what identifies the query's inputs (page, detector, configuration revision, snapshot and
// script) next to the time window, paging and filters. Both submit paths send this same object, so
// a job with a reference and one without get their selection in the same form.
Json detector_selection(const rc::Query& query, std::uint64_t revision, const Uuid& snapshot,
                        const ss::SavedDetector& detector, const ts::ScriptedMathChannel& script) {
    const std::optional<Uuid> reference = reference_lap(query);
    Json selection = Json::object();
    selection["page"] = query.page.to_string();
    selection["detector"] = query.detector.to_string();
    selection["configuration_revision"] = revision;
    selection["workspace_snapshot"] = snapshot.to_string();
    selection["enabled"] = detector.enabled;
    selection["script"] =
        application::write_value<application::records::channels::ScriptedMathChannel>(script);
    // The hash is taken from the source text itself, so an edited script gets another
    // script_revision even under the same name.
    selection["script_revision"] = telemetry::to_hex(telemetry::sha256(*script.source));
    // A missing reference is written as an explicit null, so the key is present in every
    // selection.
    selection["reference"] = reference ? Json(reference->to_string()) : Json(nullptr);
    selection["start"] = query.start;
    selection["end"] = query.end;
    selection["offset"] = query.offset;
    selection["limit"] = query.limit;
    selection["filters"] =
        application::write_value<application::records::widgets::EventFilters>(query.filters);
    return selection;
}

// The reference as an outing, snapshot and lap: a bare lap is one of the queried outing.
lq::ReferenceSource reference_source(const rc::Query& query) {
    // The query must have a reference, as it is dereferenced unchecked; query_detector_events
    // comes this way only when it has one. A bare lap takes over the query's source and snapshot,
    // which leads submit_with_reference into its same-outing branch.
    if (const Uuid* lap = std::get_if<Uuid>(&query.reference->value))
        return {.source = query.source, .snapshot = query.snapshot, .lap = *lap};
    return std::get<lq::ReferenceSource>(query.reference->value);
}

// Adds to the capture context instead of wrapping it, so the answer shows which data was captured
// beside the job's id.
Json queued(Json capture_context, const Uuid& job) {
    capture_context["id"] = job.to_string();
    capture_context["state"] = "queued";
    return capture_context;
}

// services and client are references, here and in the two paths that call this. They live in the
// frame of query_detector_events, so these tasks have to be awaited from there and must not
// outlive it.
application::Task<Outcome> submit(const DetectorQueryServices& services, const Uuid& client,
                                  std::string operation, Json request,
                                  std::vector<application::SnapshotHandle> inputs,
                                  Json capture_context) {
    application::AnalysisSubmission submission{
        .client = client,
        .request = application::WorkerRequest{std::move(operation), "", std::move(request)},
        .inputs = std::move(inputs),
        .staging = nullptr,
    };
    // What comes back is the admitted job's id, and the state is reported as queued without
    // waiting for events.
    auto admitted =
        co_await application::submit_analysis_job(*services.submitter, std::move(submission));
    if (!admitted)
        co_return std::unexpected(admitted.error());
    co_return queued(std::move(capture_context), *admitted);
}

application::Task<Outcome> submit_plain(const DetectorQueryServices& services, const Uuid& client,
                                        const PreparedDetectorQuery& prepared) {
    Json request = Json::object();
    request["query"] = "detector_events";
    request["selection"] = prepared.selection;
    auto captured = application::capture_for_request(*services.sources, prepared.query.source,
                                                     prepared.query.snapshot, request);
    if (!captured)
        co_return std::unexpected(captured.error());
    // Built before the await: GCC 12 miscompiles braced lists inside a co_await.
    std::vector<application::SnapshotHandle> inputs = {captured->snapshot};
    co_return co_await submit(services, client, std::string("telemetry"), std::move(request),
                              std::move(inputs), std::move(captured->capture_context));
}

// The target outing is prepared once; a reference in the same outing reads that very
// preparation, one in another outing its own.
application::Task<Outcome> submit_with_reference(const DetectorQueryServices& services,
                                                 const Uuid& client,
                                                 const PreparedDetectorQuery& prepared) {
    const rc::Query& query = prepared.query;
    const lq::ReferenceSource reference = reference_source(query);
    Json target = Json{{"query", "prepare"}};
    auto captured =
        application::capture_for_request(*services.sources, query.source, query.snapshot, target);
    if (!captured)
        co_return std::unexpected(captured.error());
    std::vector<application::SnapshotHandle> inputs = {captured->snapshot};
    // Copied after the capture, so both sides of a same-outing request carry an identical
    // preparation. capture_context is copied as well, because the original is moved into submit
    // below while the reference still needs it.
    Json context = target;
    Json reference_context = captured->capture_context;
    if (reference.source == query.source) {
        // A reference that names no snapshot takes the target's. One that names another snapshot
        // of the same outing is a conflict: with the target captured from snapshot S2, a reference
        // to S1 is refused.
        if (reference.snapshot && *reference.snapshot != captured->snapshot->snapshot_id)
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::conflict,
                "Target and reference in the same outing must reuse the same snapshot."));
    } else {
        // Another outing starts from a fresh prepare request, replacing the copy of the target's,
        // and its snapshot becomes the second input after the target's.
        context = Json{{"query", "prepare"}};
        auto other = application::capture_for_request(*services.sources, reference.source,
                                                      reference.snapshot, context);
        if (!other)
            co_return std::unexpected(other.error());
        inputs.push_back(other->snapshot);
        reference_context = std::move(other->capture_context);
    }
    Json request = Json::object();
    request["target"] = std::move(target);
    request["reference"] =
        Json{{"context", std::move(context)}, {"lap", reference.lap.to_string()}};
    request["selection"] = prepared.selection;
    auto answer =
        co_await submit(services, client, std::string("telemetry_detector"), std::move(request),
                        std::move(inputs), std::move(captured->capture_context));
    if (answer) {
        reference_context["lap"] = reference.lap.to_string();
        (*answer)["reference"] = std::move(reference_context);
    }
    co_return answer;
}

}  // namespace

// Runs the checks in order and returns the first error. Nothing is captured or queued here, so a
// refusal leaves no job behind. The snapshot is one fixed state throughout: revision, page,
// library and global settings all come from it and can't disagree because of a later publication.
std::expected<PreparedDetectorQuery, ApplicationError> prepare_detector_query(
    Json arguments, const application::PublishedSnapshot& snapshot) {
    auto query = application::decode_operation_arguments<application::Record<rc::Query>>(
        std::move(arguments));
    if (!query)
        return std::unexpected(query.error());
    const Json workspace = structural::workspace_with_records(snapshot);
    auto revision = structural::published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    // Checked before the page and detector are looked up, so a caller holding old state hears of a
    // conflict instead of a missing page. An expected revision of 7 against a published 8 is
    // refused, and so is 9.
    if (query->expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(query->expected_revision, *revision));
    if (auto window = check_window(*query); !window)
        return std::unexpected(window.error());
    auto page = structural::published_page_record(workspace, query->page);
    if (!page)
        return std::unexpected(page.error());
    auto detector = configured_detector(*page, query->detector);
    if (!detector)
        return std::unexpected(detector.error());
    // entry owns the library script through the next call, which takes just the raw pointer.
    auto entry = library_entry(*detector, snapshot);
    if (!entry)
        return std::unexpected(entry.error());
    auto script =
        prepare_detector_script(*detector, entry->get(), effective_settings(*page, snapshot));
    if (!script)
        return refuse(ErrorCode::invalid_arguments, script.error());
    Json selection =
        detector_selection(*query, *revision, snapshot.snapshot_id, *detector, *script);
    // The finished selection is measured before it goes into a job, so an oversized one is refused
    // here and no capture takes place.
    if (auto fits = application::encode_result_within_limit(selection, detector_selection_limit);
        !fits)
        return std::unexpected(fits.error());
    return PreparedDetectorQuery{.query = std::move(*query), .selection = std::move(selection)};
}

// Takes its arguments by value because a coroutine's frame keeps them across the awaits;
// references to the caller's objects could be gone by then.
application::Task<Outcome> query_detector_events(DetectorQueryServices services, Uuid client,
                                                 Json arguments,
                                                 application::SnapshotRef snapshot) {
    if (!snapshot)
        co_return refuse(ErrorCode::unavailable, unpublished_text);
    auto prepared = prepare_detector_query(std::move(arguments), *snapshot);
    if (!prepared)
        co_return std::unexpected(prepared.error());
    if (!prepared->query.reference)
        co_return co_await submit_plain(services, client, *prepared);
    co_return co_await submit_with_reference(services, client, *prepared);
}

application::FeatureDescriptor describe_detector_queries_feature() {
    application::FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Read-only queries of page-configured event detectors";
    feature.version = 1;
    application::OperationDescriptor query;
    query.name = "query";
    query.description =
        "Evaluate one page-configured event detector in the isolated worker without enabling "
        "it or changing native events. Inclusive overlap, native OR filters, exact pagination, "
        "script/configuration and snapshot provenance. Replay starts at outing start. "
        "Reference accepts a lap ID in this outing or {source,snapshot,lap} in another outing "
        "with matching track/sector geometry; axis is time. Recorded inputs transfer declared "
        "dependencies. Limits: 20000 confirmed rows, two aggregate execution seconds and 128 "
        "returned events per page.";
    // The schema comes from the same record type that prepare_detector_query decodes, so the
    // published input and the accepted one move together.
    query.input_schema =
        application::root_schema_document(application::Record<rc::Query>::schema_type());
    query.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    // Background execution fits run_background, the one entry of the feature that starts a query;
    // read and mutate_publication only refuse.
    query.execution = application::ExecutionClass::background_job;
    query.undoable = false;
    query.requires_confirmation = false;
    query.read_only = false;
    feature.operations.push_back(std::move(query));
    return feature;
}

application::FeatureDescriptor DetectorQueriesFeature::descriptor() const {
    return describe_detector_queries_feature();
}

// Always an error: the answer depends on a worker job, which a plain read does not start.
Outcome DetectorQueriesFeature::read(const Json&, Json) const {
    return refuse(ErrorCode::unavailable, unpublished_text);
}

application::ChangeOutcome DetectorQueriesFeature::mutate_publication(
    const Json&, application::MutationRequest) const {
    return refuse(ErrorCode::invalid_arguments, "Detector queries do not change the workspace.");
}

application::Task<Outcome> DetectorQueriesFeature::run_background(
    std::string, Json arguments, Uuid client, application::SnapshotRef snapshot) const {
    // Not a coroutine: the job's frame takes its own copies of the services now.
    return query_detector_events(services_, client, std::move(arguments), std::move(snapshot));
}

}  // namespace kelvanor::desk::root
