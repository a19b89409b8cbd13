/*
 * Offers the widget_data feature, whose read and read_many operations return what value, table and
 * histogram widgets display. The operations run as background jobs and reach the UI by sending
 * step requests through a queue, which a pump started on the app shares. The feature also owns a
 * one-thread pool that it lends to each reader for blocking work. Destroying the feature closes
 * the queue first and then waits for the pool.
 */
#include "kelvanor-desk/widgets/widget_data_feature.hpp"

#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/widgets/widget_read_pump.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::string_view read_description =
    "Read the exact data a value, table or histogram widget displays, produced by the widget's "
    "own preparation; use it instead of recomputing what a widget shows. Pass a widget ID from "
    "workspace.inspect or layout_configuration.read_page; other kinds return invalid_arguments. "
    "Widgets on hidden pages are prepared on demand. Numbers are unformatted in the widget's "
    "display units next to the displayed text; missing values are null. value: one entry per "
    "selected lap (primary is the large highlighted value; Current values use the published "
    "cursor and per-lap offset). table: columns flattened metric-major then aggregation; rows "
    "in displayed sort order as group (all-laps scope), lap and sector rows with lap time, "
    "cells aligned to columns and best='overall'|'outing'|'selection' highlights; "
    "visible=false marks rows hidden by collapsed outings or laps. histogram: per displayed lap "
    "its range, buckets+1 edges and bins (sample counts or seconds per bucket, see bin_unit). "
    "Lap objects carry IDs matching selection.inspect and telemetry.list_laps. Aggregations "
    "are built-in names or library aggregation scripts as {script, script_revision, arguments, "
    "name}; script values compute in the background and show an ellipsis until ready. Waits up "
    "to four seconds for lap data still loading; pending=true means some series or script "
    "aggregations were still computing. Uses one bounded UI step, paced like other assistant "
    "UI work during interaction; returns busy only if that step cannot run before its "
    "deadline.";

// The 16 is plain text, while the schema takes its limit from widget_data_max_widgets; a change to
// the constant needs a change here.
constexpr std::string_view read_many_description =
    "Read up to 16 value, table or histogram widgets with widget_data.read semantics in one "
    "sequential call. Each entry contains result or error; one failing widget does not fail "
    "the others. Prefer this to parallel reads.";

// The bounds the argument checks hold, stated in the published schema as well.
void bound_property(Json& schema, std::string_view key, std::string_view low_key, std::uint64_t low,
                    std::string_view high_key, std::uint64_t high) {
    // A schema without the named property is left as it is, with no error. Renaming an argument
    // therefore drops its published bounds unless the key passed in is renamed too.
    if (!schema.contains("properties") || !schema["properties"].contains(key))
        return;
    Json& property = schema["properties"][std::string(key)];
    property[std::string(low_key)] = low;
    property[std::string(high_key)] = high;
}

// Both operations get the same traits from here and differ only in name, description and input
// schema.
application::OperationDescriptor read_operation(std::string_view name, std::string_view description,
                                                Json input) {
    application::OperationDescriptor operation;
    operation.name = std::string(name);
    operation.description = std::string(description);
    operation.input_schema = std::move(input);
    // The output schema accepts any value, so the description text is where callers learn the
    // shape of the result.
    operation.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    operation.execution = application::ExecutionClass::background_job;
    operation.undoable = false;
    operation.requires_confirmation = false;
    operation.read_only = true;
    return operation;
}

// Keeps the pump for the program's life.
struct WidgetReadPumpHolder {
    std::shared_ptr<WidgetReadPump> pump;
};

}  // namespace

application::FeatureDescriptor widget_data_feature_descriptor() {
    // Each schema gets its bounds before it is moved into its operation. For max_rows these are
    // value limits, for widgets they limit the number of items.
    Json read = application::root_schema_document(widget_read_arguments_schema());
    bound_property(read, "max_rows", "minimum", 1, "maximum", widget_data_max_rows);
    Json read_many = application::root_schema_document(widget_read_many_arguments_schema());
    bound_property(read_many, "widgets", "minItems", 1, "maxItems", widget_data_max_widgets);
    bound_property(read_many, "max_rows", "minimum", 1, "maximum", widget_data_max_rows);
    application::FeatureDescriptor feature;
    feature.id = "widget_data";
    feature.description = "Exact displayed data of value, table and histogram widgets";
    feature.version = 1;
    feature.operations.push_back(read_operation("read", read_description, std::move(read)));
    feature.operations.push_back(
        read_operation("read_many", read_many_description, std::move(read_many)));
    return feature;
}

// With a single thread, blocking work from concurrent jobs runs one piece at a time. The queue is
// shared, not owned alone, so it can outlive the feature.
WidgetDataFeature::WidgetDataFeature(std::shared_ptr<WidgetReadQueue> queue)
    : queue_(std::move(queue)), blocking_(std::make_unique<asio::thread_pool>(1)) {}

WidgetDataFeature::~WidgetDataFeature() {
    // The pump's task ends with the queue.
    queue_->requests.close();
    // Waits for work already handed to the pool, so destruction can block until that work is done.
    blocking_->join();
}

application::Task<application::Outcome> WidgetDataFeature::run_background(
    std::string operation, Json arguments, application::Uuid,
    application::SnapshotRef snapshot) const {
    // Stays null when there is no snapshot or it holds no "workspace" document, and is passed on
    // that way. Otherwise the job shares the snapshot's document without copying it.
    std::shared_ptr<const Json> workspace;
    if (snapshot) {
        if (auto found = snapshot->documents.find("workspace"); found != snapshot->documents.end())
            workspace = found->second;
    }
    // The step holds its own reference to the queue, but blocking is a bare pointer into this
    // feature, so the reader must not be used after the feature is gone.
    WidgetDataReader reader{
        .step =
            [queue = queue_](WidgetReadRequest request, WidgetReadClock::time_point deadline) {
                return request_widget_read_step(queue, request, deadline);
            },
        .blocking = blocking_.get(),
    };
    // Not a coroutine: the job's frame owns its copies of the inputs now.
    return dispatch_widget_data_operation(std::move(operation), std::move(arguments),
                                          std::move(workspace), std::move(reader));
}

std::expected<void, std::string> register_widget_data(
    application::OperationRegistry& registry, kui::App& app, kui::WindowHandle main_window,
    std::shared_ptr<application::Responsiveness> tracker) {
    // The feature and the pump must get this same queue, or requests from the jobs would never
    // reach the pump.
    auto queue = std::make_shared<WidgetReadQueue>();
    // Registering first means a refused feature returns before any pump is started or any global
    // is set.
    if (auto registered = registry.register_feature(std::make_shared<WidgetDataFeature>(queue));
        !registered)
        return std::unexpected("register widget data: " + registered.error().message);
    auto pump = WidgetReadPump::start(
        app, {.queue = queue, .main_window = main_window, .tracker = std::move(tracker)});
    // Without this the local pointer would be released when the function returns.
    app.set_global(WidgetReadPumpHolder{std::move(pump)});
    return {};
}

}  // namespace kelvanor::desk
