/*
 * Finds the handler for a named operation, runs it and wraps its outcome with the elapsed time and
 * the worker's identity. A request is first looked up among the private device and cloud
 * operations, then in the general table; telemetry fragments carry no name and go straight to
 * their handler. Two clocks are used side by side: the steady clock gives the reported
 * milliseconds, the execution clock gives the start from which deadlines and script time count.
 */
#include "kelvanor-worker/operation_router.hpp"

#include <array>
#include <chrono>

#include "kelvanor-analysis-core/scripts/analysis_script.hpp"
#include "kelvanor-analysis-core/scripts/script_validation_report.hpp"
#include "kelvanor-worker/capture/capture_encoding.hpp"
#include "kelvanor-worker/cloud/cloud_catalog.hpp"
#include "kelvanor-worker/devices/device_catalog.hpp"
#include "kelvanor-worker/devices/device_export.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/imports/native_import_preparation.hpp"
#include "kelvanor-worker/imports/revision_checked_file.hpp"
#include "kelvanor-worker/telemetry/detector_query.hpp"
#include "kelvanor-worker/telemetry/live_context.hpp"
#include "kelvanor-worker/telemetry/optimal_query.hpp"
#include "kelvanor-worker/telemetry/preview_planning.hpp"
#include "kelvanor-worker/telemetry/recorded_metadata.hpp"
#include "kelvanor-worker/telemetry/recorded_projection.hpp"
#include "kelvanor-worker/telemetry/reference_query.hpp"
#include "kelvanor-worker/telemetry/script_export.hpp"
#include "kelvanor-worker/telemetry/stored_raw_batches.hpp"
#include "kelvanor-worker/telemetry/telemetry_batch.hpp"
#include "kelvanor-worker/telemetry/telemetry_input.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "kelvanor-worker/tracks/track_change_preparation.hpp"
#include "kelvanor-worker/tracks/track_library_operation.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

// A handler takes the request's context: the decoder consumes it.
using Handler = Outcome (*)(AnalysisRequest&, WorkerSession&, ExecutionTime routing_start);

// Holds a view of a string literal and a plain function pointer, so the table can be a
// compile-time constant.
struct Route {
    std::string_view operation;
    Handler handler;
};

// Most operations hand the request's context, which the decoder consumes, to
// one handler, with or without the session's telemetry state.
template <Outcome (*handle)(WorkerTelemetryState&, Json)>
Outcome on_telemetry(AnalysisRequest& request, WorkerSession& session, ExecutionTime) {
    // The context is moved out, so nothing may read request.context after this call.
    return handle(session.telemetry, std::move(request.context));
}

// The handler is a template argument, so each operation gets a function of its own with the
// Handler signature, and the table needs no captured state.
template <Outcome (*handle)(Json)>
Outcome on_context(AnalysisRequest& request, WorkerSession&, ExecutionTime) {
    return handle(std::move(request.context));
}

// A read-only script over the request's context, which it reads as `data`.
Outcome evaluate(AnalysisRequest& request, WorkerSession&, ExecutionTime routing_start) {
    // Here the context is passed without a move, and the script's time counts from routing start
    // with nothing deducted.
    return analysis::evaluate_analysis_script(request.source, request.context, routing_start);
}

// The members an evaluated telemetry result carries over from its query.
constexpr std::array<std::string_view, 10> evaluated_members = {
    "source",          "snapshot",
    "download",        "input_boundary",
    "native_revision", "context_revision",
    "track",           "track_definition",
    "time_origin",     "absolute_start_microseconds"};

}  // namespace

// Runs the script over the whole query result, then builds a new object from the listed members
// and the script's value. A listed member the result lacks becomes null, so the shape stays the
// same, while math appears only when the result has it. For a result with only "track", the answer
// has that track, nine nulls and "value".
Outcome evaluate_recorded_operation(std::string_view source, ExecutionTime start,
                                    const Json& result) {
    auto value = analysis::evaluate_analysis_script(source, result, start);
    if (!value) {
        return value;
    }
    Json evaluated = Json::object();
    for (const std::string_view key : evaluated_members) {
        // The result need not be an object. In that case no lookup is made and each listed member
        // becomes null.
        const auto found = result.is_object() ? result.find(key) : result.end();
        evaluated[std::string(key)] =
            result.is_object() && found != result.end() ? *found : Json(nullptr);
    }
    evaluated["value"] = std::move(*value);
    if (result.is_object() && result.contains("math")) {
        evaluated["math"] = result["math"];
    }
    return evaluated;
}

namespace {

// A telemetry query, then the request's script over its result; the script's
// time counts from routing start less the preparation already spent.
Outcome telemetry_evaluate(AnalysisRequest& request, WorkerSession& session,
                           ExecutionTime routing_start) {
    // Fixed before the query runs, so the query's own time counts for the script too. With routing
    // start at 5 s and 2 s of preparation, the script's time counts from 3 s. If the preparation
    // is longer than the clock's whole reading, the start stays where it was.
    const ExecutionTime start =
        execution_moved_back(routing_start, session.accumulated_preparation());
    // The query consumes the context, so the script gets only the query's result as its data.
    auto result = handle_telemetry_query(session.telemetry, std::move(request.context));
    if (!result) {
        return result;
    }
    return evaluate_recorded_operation(request.source, start, *result);
}

// Shared by the raw and the export operation and counted from routing start, so time spent before
// the projection begins is included.
constexpr ExecutionDuration recorded_query_slice = std::chrono::milliseconds(7500);

// Differs from recorded_export only in the last argument.
Outcome recorded_raw(AnalysisRequest& request, WorkerSession& session,
                     ExecutionTime routing_start) {
    return project_recorded_raw(session.telemetry, std::move(request.context),
                                execution_deadline_after(routing_start, recorded_query_slice),
                                false);
}

// The same projection under the same slice as recorded_raw, with the last argument set to true.
Outcome recorded_export(AnalysisRequest& request, WorkerSession& session,
                        ExecutionTime routing_start) {
    return project_recorded_raw(session.telemetry, std::move(request.context),
                                execution_deadline_after(routing_start, recorded_query_slice),
                                true);
}

// The kinds answered from the header go through the inspection, the others
// through the raw projection; then the request's script, whose time counts
// from routing start less the preparation already spent on this input.
Outcome recorded_evaluate(AnalysisRequest& request, WorkerSession& session,
                          ExecutionTime routing_start) {
    const ExecutionTime start =
        execution_moved_back(routing_start, session.accumulated_preparation());
    // The test reads the context before either branch moves it, and only one branch runs, so the
    // context is consumed once. The metadata branch does not need the session's telemetry.
    auto result = asks_recorded_metadata(request.context)
                      ? inspect_recorded_metadata(std::move(request.context))
                      : evaluate_recorded_projection(session.telemetry, std::move(request.context));
    if (!result) {
        return result;
    }
    return evaluate_recorded_operation(request.source, start, *result);
}

// Reads the script and the context in place, and uses neither the session nor the routing start.
Outcome validate(AnalysisRequest& request, WorkerSession&, ExecutionTime) {
    return analysis::validate_library_script(request.source, request.context);
}

using PrivateHandler = Outcome (*)(Json context, const WorkerSession& session);

// The only private handler that reads the session, from which it takes the cloud environments.
Outcome cloud_catalog(Json context, const WorkerSession& session) {
    return cloud::handle_cloud_catalog_request(std::move(context), session.cloud_environments);
}

Outcome device_catalog(Json context, const WorkerSession&) {
    return devices::handle_device_request(std::move(context));
}

Outcome device_download(Json context, const WorkerSession&) {
    return devices::export_device_outing(std::move(context));
}

// Private handlers get the session as const and no routing start, so they cannot change the
// session through it and have no start on the execution clock to count from.
struct PrivateRoute {
    std::string_view operation;
    PrivateHandler handler;
};

// The operations through which the desktop program has the worker reach a
// device or the cloud; the intake answers them itself.
constexpr std::array<PrivateRoute, 3> private_routes = {{
    {"cloud_catalog", cloud_catalog},
    {"device_catalog", device_catalog},
    {"device_download", device_download},
}};

// The array size has to match the number of rows. One row too many does not compile, while a
// missing one would leave an entry with an empty name and a null handler, which an empty operation
// name would find.
constexpr std::array<Route, 22> routes = {{
    {"__input", on_telemetry<handle_telemetry_input>},
    {"evaluate", evaluate},
    {"validate", validate},
    {"telemetry", on_telemetry<handle_telemetry_query>},
    {"inspect_file", on_context<inspect_import_file>},
    {"track_library", on_context<handle_track_library_operation>},
    {"__recorded_raw", recorded_raw},
    {"telemetry_batch", on_telemetry<handle_telemetry_batch>},
    {"__encode_capture", on_context<encode_capture_frame>},
    {"__recorded_export", recorded_export},
    {"telemetry_optimal", on_telemetry<handle_telemetry_optimal>},
    {"__recorded_inspect", on_context<inspect_recorded_metadata>},
    {"telemetry_detector", on_telemetry<handle_telemetry_detector>},
    {"telemetry_evaluate", telemetry_evaluate},
    {"telemetry_reference", on_telemetry<handle_telemetry_reference>},
    {"__recorded_evaluate", recorded_evaluate},
    {"__store_recorded_raw", on_telemetry<store_recorded_raw>},
    {"__prepare_track_change", on_telemetry<prepare_track_change>},
    {"__prepare_live_context", on_telemetry<prepare_worker_live_context>},
    {"__prepare_native_import", on_telemetry<prepare_worker_native_import>},
    {"telemetry_script_export", on_telemetry<export_telemetry_script>},
    {"__plan_recorded_previews", on_telemetry<plan_recorded_previews>},
}};

// Compares names exactly, including case and leading underscores, and the first match wins. The
// pointer refers to the constant table, so it stays valid; null means the operation is unknown.
const Route* find_route(std::string_view operation) {
    for (const Route& route : routes) {
        if (route.operation == operation) {
            return &route;
        }
    }
    return nullptr;
}

// Null is no error here: the caller then tries the general table.
const PrivateRoute* find_private_route(std::string_view operation) {
    for (const PrivateRoute& route : private_routes) {
        if (route.operation == operation) {
            return &route;
        }
    }
    return nullptr;
}

// Fractions are cut off, so 1.9 ms is reported as 1.
std::uint64_t wall_ms_since(std::chrono::steady_clock::time_point start) {
    return whole_milliseconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

// The private table is searched first, so a name present in both tables would be answered by the
// private handler. The context is moved out only when a private route is found; otherwise the
// request goes on whole.
AnalysisResult handle_analysis_request(AnalysisRequest request, const Uuid& worker_instance,
                                       WorkerSession& session) {
    const auto started = std::chrono::steady_clock::now();
    if (const PrivateRoute* route = find_private_route(request.operation)) {
        Outcome outcome = route->handler(std::move(request.context), session);
        return analysis_result(std::move(outcome), wall_ms_since(started), worker_instance);
    }
    return dispatch_analysis_operation(std::move(request), worker_instance, session);
}

// The fragment is passed by reference and is not consumed. The result is wrapped in the same way
// as for a named operation.
AnalysisResult handle_fragment_request(const application::records::worker::FragmentInput& fragment,
                                       const Uuid& worker_instance, WorkerSession& session) {
    const auto started = std::chrono::steady_clock::now();
    Outcome outcome = handle_telemetry_fragment(session.telemetry, fragment);
    return analysis_result(std::move(outcome), wall_ms_since(started), worker_instance);
}

// Knows only the general table: called directly with "cloud_catalog", it answers not_found. It
// takes its own start time, so the search of the private table is not part of the reported
// milliseconds.
AnalysisResult dispatch_analysis_operation(AnalysisRequest request, const Uuid& worker_instance,
                                           WorkerSession& session) {
    const auto started = std::chrono::steady_clock::now();
    // Read separately from started because the execution clock may run on processor time, so the
    // two readings cannot stand in for each other.
    const ExecutionTime routing_start = execution_now();
    const Route* route = find_route(request.operation);
    // An unknown operation becomes an ordinary failed outcome, so it too is returned with its
    // elapsed time and the worker's identity.
    Outcome outcome = route == nullptr ? Outcome(std::unexpected(ApplicationError::make(
                                             ErrorCode::not_found, "Unknown analysis operation.")))
                                       : route->handler(request, session, routing_start);
    return analysis_result(std::move(outcome), wall_ms_since(started), worker_instance);
}

}  // namespace kelvanor::worker
