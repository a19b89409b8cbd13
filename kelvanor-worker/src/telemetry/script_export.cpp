/*
 * Runs a script over a prepared target, optionally against a reference lap, and saves the outcome
 * as an archive with a provenance manifest. The request is read and checked first; then the
 * boundaries of each side are prepared, and the source ids in the replies are looked up in the
 * worker state. The script runs in export mode, and its emissions and events are split off the
 * result, so that the manifest describes the run while the content writer receives the rows. One
 * execution deadline spans preparation, run and writing.
 */
#include "kelvanor-worker/telemetry/script_export.hpp"

#include "kelvanor-analysis-core/export/export_archive.hpp"
#include "kelvanor-analysis-core/export/script_export_content.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/scripts/math_definition.hpp"
#include "kelvanor-analysis-core/scripts/script_preview_run.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "query_support.hpp"
#include "reference_boundaries.hpp"
#include "sample_exports.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace kinds = application::kinds;
namespace ts = telemetry::scripting;
using Overrides =
    kinds::Map<application::UntaggedEnum<application::records::script_queries::Binding>>;

// Budget for a whole export: the deadline made from it is shared by both boundary preparations,
// the script run and the archive, so a slow step leaves less time for those after it.
constexpr ExecutionDuration export_slice = std::chrono::seconds(10);

// The other side of a comparison. Its context must be a "prepare" query just like the target, and
// the lap picks which lap of that source the script is compared with.
struct ReferenceSide {
    Json context;
    Uuid lap{};
    static const application::RecordSpec<ReferenceSide>& spec();
};

const application::RecordSpec<ReferenceSide>& ReferenceSide::spec() {
    static const auto spec = application::declare_record<ReferenceSide>(
        {.name = "Reference", .identity = "kelvanor_analysis::script_export::Reference"},
        {application::field<&ReferenceSide::context, kinds::AnyValue>("context"),
         application::field<&ReferenceSide::lap, kinds::UuidText>("lap")});
    return spec;
}

// The arguments as read from JSON. Modules and settings may be left out and then keep their empty
// defaults; target and reference context stay raw JSON because they are handed on to boundary
// preparation as they are.
struct ExportRequest {
    Json target;
    std::optional<ReferenceSide> reference{};
    std::string script{};
    script_modules::ScriptModules modules{};
    ts::ScriptSettings settings{};
    std::optional<Uuid> lap{};
    analysis::InputOverrides overrides{};
    std::string destination{};
    std::string temporary{};
    std::string format{};
    static const application::RecordSpec<ExportRequest>& spec();
};

const application::RecordSpec<ExportRequest>& ExportRequest::spec() {
    using R = ExportRequest;
    using application::field;
    namespace records = application::records;
    // Built once, on the first call, and shared afterwards. The quoted names are the JSON keys
    // callers send, so changing one changes the accepted request, while renaming a member does
    // not.
    static const auto spec = application::declare_record<R>(
        {.name = "Request", .identity = "kelvanor_analysis::script_export::Request"},
        {field<&R::target, kinds::AnyValue>("target"),
         field<&R::reference, kinds::Optional<application::Record<ReferenceSide>>>("reference"),
         field<&R::script, kinds::Text>("script"),
         field<&R::modules, records::scripting::ScriptModules>("modules", {.defaulted = true}),
         field<&R::settings, records::units::ScriptSettings>("settings", {.defaulted = true}),
         field<&R::lap, kinds::Optional<kinds::UuidText>>("lap"),
         field<&R::overrides, Overrides>("overrides"),
         field<&R::destination, kinds::Text>("destination"),
         field<&R::temporary, kinds::Text>("temporary"), field<&R::format, kinds::Text>("format")});
    return spec;
}

// The object test has to come first, since value() throws on other JSON types. An object without
// "query" yields null, which is unequal to "prepare" and so is refused.
bool is_prepare(const Json& context) {
    return context.is_object() && context.value("query", Json()) == "prepare";
}

// Works on its own copy and keeps everything in the reply except the result, which is the part the
// manifest records as source context. Erasing an absent key does nothing.
Json without_result(Json reply) {
    reply.erase("result");
    return reply;
}

// Anything other than an array counts as 0, so the manifest counts stay numeric whatever the value
// holds.
std::uint64_t array_size(const Json& value) {
    return value.is_array() ? value.size() : 0;
}

// What the manifest is built from. The reference members point at locals of the export call, so an
// instance must not outlive the expression that passes it to export_metadata.
struct Provenance {
    const ExportRequest& request;
    Json source_context;
    Json reference_context;
    const Json& result;
    const Json& emissions;
    const Json& events;
};

// Expects a result from which emissions and events have already been taken, as it copies the whole
// result into the manifest; the two arrays appear here only as counts.
Json export_metadata(const Provenance& p) {
    const bool csv = p.request.format == "csv";
    Json settings = Json::object();
    settings["overrides"] = Overrides::write(p.request.overrides);
    // An unset lap is written as an explicit null rather than dropped, so a reader can tell that
    // no lap was chosen.
    settings["lap"] = p.request.lap ? Json(p.request.lap->to_string()) : Json(nullptr);
    settings["axis"] = "time";
    settings["replay"] = "outing_start";
    Json metadata = Json::object();
    metadata["application_version"] = application_version;
    metadata["source_context"] = std::move(p.source_context);
    metadata["reference_context"] = std::move(p.reference_context);
    // The manifest carries the SHA-256 of the script text in hex, which identifies the script
    // without repeating its source.
    metadata["script_hashes"] =
        Json::array({telemetry::to_hex(telemetry::sha256(p.request.script))});
    metadata["settings"] = std::move(settings);
    metadata["result"] = p.result;
    metadata["sparsified"] = false;
    metadata["emission_count"] = array_size(p.emissions);
    metadata["event_count"] = array_size(p.events);
    metadata["time_origin"] = "seconds_since_outing_start";
    // Only the format "csv" selects the CSV wording; every other format is described as using
    // null. This has to stay in step with what the content writer emits.
    metadata["missing_value_encoding"] = csv ? "empty field" : "null";
    metadata["csv_text_formula_prefix_escaped"] = csv;
    // The key is present only when the request brought modules, so its absence means the script
    // ran without them.
    if (!p.request.modules.sources().empty()) {
        metadata["module_hashes"] = Json(analysis::module_source_hashes(p.request.modules));
    }
    return metadata;
}

// Moves the value out before erasing its key, because erasing destroys the element. A missing key
// gives an empty array, so callers can count and write it like any other: {"events":[1,2]} returns
// [1,2] and leaves {}, and a second call returns [].
Json take_member(Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return Json::array();
    }
    Json value = std::move(*found);
    object.erase(key);
    return value;
}

}  // namespace

// Each stage returns its own error at once, and the archive is written last, so a request that
// fails in validation, preparation or the run never reaches the destination.
Outcome export_telemetry_script(WorkerTelemetryState& state, Json arguments) {
    auto request =
        application::read_value<application::Record<ExportRequest>>(std::move(arguments));
    if (!request) {
        return std::unexpected(ApplicationError::invalid_arguments(request.error()));
    }
    if (!is_prepare(request->target) ||
        (request->reference && !is_prepare(request->reference->context))) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Script exports require prepared source boundaries."));
    }
    // Checked on the two raw contexts, before any time is claimed, so a mismatched pair costs no
    // preparation.
    if (request->reference) {
        if (auto checked = check_same_outing_reference(
                request->target, request->reference->context,
                "A reference in the same outing must reuse the same snapshot.");
            !checked) {
            return std::unexpected(std::move(checked.error()));
        }
    }
    // Claimed only after the arguments have passed, so a refused request does not use up a slice.
    const ExecutionTime deadline = take_execution_slice(state, export_slice);
    auto target_reply = prepare_lap_boundaries(state, request->target, deadline);
    if (!target_reply) {
        return target_reply;
    }
    std::optional<Json> reference_reply;
    std::optional<Uuid> reference_id;
    if (request->reference) {
        auto reply = prepare_lap_boundaries(state, request->reference->context, deadline);
        if (!reply) {
            return reply;
        }
        // The id must be read before the reply is moved into label_reference_lap below.
        auto id = reply_source(*reply);
        if (!id) {
            return std::unexpected(std::move(id.error()));
        }
        reference_id = *id;
        reference_reply = label_reference_lap(std::move(*reply), request->reference->lap);
    }
    auto target_id = reply_source(*target_reply);
    if (!target_id) {
        return std::unexpected(std::move(target_id.error()));
    }
    // Looked up only after both preparations, which receive the mutable state, so that no iterator
    // is held across them. Without a reference the second iterator is end(), which is why the
    // check below tests reference_id as well before treating end() as an error.
    const auto target = state.sources.find(*target_id);
    const auto reference = reference_id ? state.sources.find(*reference_id) : state.sources.end();
    if (target == state.sources.end() || (reference_id && reference == state.sources.end())) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "A prepared source is no longer held by this worker."));
    }
    const analysis::SourceView target_view = source_view(target->second, *target_id);
    std::optional<analysis::SourceView> reference_view;
    std::optional<analysis::ReferenceLapRequest> reference_lap;
    if (reference_id) {
        reference_view = source_view(reference->second, *reference_id);
        // A source compared with itself needs no track check; two different sources must pass it.
        if (*reference_id != *target_id) {
            if (auto same = check_reference_track(target_view, *reference_view); !same) {
                return std::unexpected(std::move(same.error()));
            }
        }
        // Holds a pointer to reference_view, which therefore has to stay alive and unchanged until
        // the script run returns.
        reference_lap = analysis::ReferenceLapRequest{&*reference_view, request->reference->lap};
    }
    auto result = analysis::run_script_preview({.source = request->script,
                                                .modules = request->modules,
                                                .settings = request->settings,
                                                .lap = request->lap,
                                                .overrides = request->overrides,
                                                .export_mode = true},
                                               target_view, reference_lap,
                                               analysis::standard_analysis_limits, deadline);
    if (!result) {
        return result;
    }
    const Json status = result->value("status", Json());
    // Any other status, including a missing one, has nothing to export. The diagnostics and inputs
    // travel with the error so the caller can see what to resolve.
    if (status != "complete" && status != "live") {
        ApplicationError failure = ApplicationError::make(
            ErrorCode::unavailable,
            "Script export has no executable result. Validate the script and resolve its inputs.");
        failure.details["diagnostics"] = result->value("diagnostics", Json());
        failure.details["inputs"] = result->value("inputs", Json());
        return std::unexpected(std::move(failure));
    }
    // Both arrays leave the result before the metadata is built; otherwise the manifest would hold
    // every row a second time.
    const Json emissions = take_member(*result, "emissions");
    const Json events = take_member(*result, "events");
    const bool events_data = result->value("kind", Json()) == "events";
    Json metadata = export_metadata({.request = *request,
                                     .source_context = without_result(std::move(*target_reply)),
                                     .reference_context = reference_reply.value_or(Json(nullptr)),
                                     .result = *result,
                                     .emissions = emissions,
                                     .events = events});
    // The archive takes the deadline as a steady-clock instant and the content writer takes it as
    // execution time. The callback captures locals by reference, so it is valid only during this
    // call.
    return analysis::write_export_archive(
        request->destination, std::filesystem::path(request->temporary), request->format,
        events_data ? "events" : "script", std::move(metadata), wall_deadline(deadline),
        [&](analysis::ContentSink& sink) {
            return analysis::write_script_export_content(sink, request->format, events_data,
                                                         *result, emissions, events, deadline);
        });
}

}  // namespace kelvanor::worker
