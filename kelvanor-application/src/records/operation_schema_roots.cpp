/*
 * Maps feature and operation pairs to the schema types of their arguments and results, and derives
 * operation and setting descriptors from record types. The table is built once on first use;
 * find_operation_schema_root scans it, and register_table_operation turns the row it finds into a
 * descriptor or fails an invariant. A row must therefore be in the table before its operation can
 * be registered this way. Separately, workspace_setting_descriptors joins the schema of
 * PageSettings, its default values and the texts written here, using the property name as the key.
 */
#include "kelvanor-application/records/operation_schema_roots.hpp"

#include "kelvanor-application/records/analysis/analysis_records.hpp"
#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"
#include "kelvanor-application/records/command_jobs/command_job_records.hpp"
#include "kelvanor-application/records/context_links/context_link_records.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/device/device_records.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/mutations/mutation_records.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/records/scripts/script_records.hpp"
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"
#include "kelvanor-application/records/state/state_records.hpp"
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/optimal_export.hpp"
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"
#include "kelvanor-application/records/telemetry/script_export.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"
#include "kelvanor-application/records/track_queries/track_query_records.hpp"
#include "kelvanor-application/records/workspace/page_actions.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::application {
namespace {

using namespace records;

// Keeps the table rows short. The record type has to be given explicitly, as there is no parameter
// to deduce it from, and the common SchemaType result lets unrelated records share one table.
template <typename R>
SchemaType record() {
    return Record<R>::schema_type();
}

// Fills in the result that nearly all operations share, a schema for any value, so callers learn
// nothing specific about the result from it. The views passed in come from string literals, which
// outlive the table.
OperationSchemaRoot row(std::string_view feature, std::string_view operation,
                        SchemaType arguments) {
    // The argument schema was taken by value, so it can be moved into the row instead of copied
    // again.
    return {feature, operation, std::move(arguments), kinds::AnyValue::schema_type()};
}

// Lists one row per operation, and no pair appears twice. Several operations may share an argument
// record, as live.inspect and playback.inspect do. Two entries leave the usual pattern:
// responsiveness.inspect takes a map of any values instead of a record, and workspace.inspect is
// written as a braced row because it has a typed result, which row() cannot express.
std::vector<OperationSchemaRoot> build_table() {
    return {
        row("analysis", "wait_for_job", record<analysis::WaitJobArguments>()),
        row("analysis", "evaluate_context", record<analysis::EvaluateArguments>()),
        row("analysis", "job_status", record<analysis::InspectJobArguments>()),
        row("analysis", "cancel_job", record<analysis::JobArguments>()),
        row("cloud_catalog", "status", record<cloud_catalog::Empty>()),
        row("cloud_catalog", "organizations", record<cloud_catalog::Empty>()),
        row("cloud_catalog", "live_devices",
            record<cloud_catalog::live_devices::ListLiveDevices>()),
        row("cloud_catalog", "list", record<cloud_catalog::List>()),
        row("cloud_catalog", "detail", record<cloud_catalog::Detail>()),
        row("cloud_catalog", "filter_options", record<cloud_catalog::FilterOptions>()),
        row("cloud_catalog", "download_artifact", record<cloud_catalog::Download>()),
        row("commands", "wait_for_job", record<command_jobs::Wait>()),
        row("commands", "job_status", record<command_jobs::Target>()),
        row("commands", "cancel_job", record<command_jobs::Target>()),
        row("context_links", "create", record<context_links::Create>()),
        row("cursor", "seek", record<cursor::Seek>()),
        row("cursor", "set_viewport", record<cursor::Range>()),
        row("cursor", "set_comparison_range", record<cursor::Range>()),
        row("device", "list_outings", record<device::catalog::List>()),
        row("device", "inspect_outing", record<device::catalog::Inspect>()),
        row("device", "download_outing", record<device::Download>()),
        row("history", "inspect", record<mutations::Empty>()),
        row("history", "undo", record<mutations::Empty>()),
        row("history", "redo", record<mutations::Empty>()),
        row("imports", "inspect_file", record<imports::InspectFile>()),
        row("lap_presentation", "configure", record<lap_presentation::Arguments>()),
        row("layout", "inspect", record<layout::Inspect>()),
        row("layout", "reorder_rows", record<layout::Reorder>()),
        row("layout", "reorder_widgets", record<layout::Reorder>()),
        row("layout", "resize_rows", record<layout::Resize>()),
        row("layout", "resize_widgets", record<layout::Resize>()),
        row("live", "inspect", record<playback::Inspect>()),
        row("live", "set_following", record<live_controls::SetFollowing>()),
        row("live", "disconnect", record<live_controls::Disconnect>()),
        row("live", "connect", record<live_controls::connect::Connect>()),
        row("navigation", "expand", record<navigation::Target>()),
        row("navigation", "collapse", record<navigation::Target>()),
        row("pages", "create", record<pages::Create>()),
        row("pages", "remove_empty", record<pages::Remove>()),
        row("playback", "inspect", record<playback::Inspect>()),
        row("playback", "configure", record<playback::Configure>()),
        row("responsiveness", "inspect", kinds::Map<kinds::AnyValue>::schema_type()),
        row("scripts", "create", record<scripts::Create>()),
        row("scripts", "edit", record<scripts::Edit>()),
        row("scripts", "delete", record<scripts::Delete>()),
        row("scripts", "list", record<scripts::Empty>()),
        row("scripts", "reload", record<scripts::Empty>()),
        row("scripts", "read", record<scripts::Read>()),
        row("scripts", "usages", record<scripts::Read>()),
        row("scripts", "validate", record<scripts::Validate>()),
        row("scripts_window", "inspect", record<script_navigation::Inspect>()),
        row("scripts_window", "select_tab", record<script_navigation::SelectTab>()),
        row("scripts_window", "open_editor", record<script_navigation::OpenEditor>()),
        row("settings_navigation", "inspect", record<settings_navigation::Inspect>()),
        row("settings_navigation", "open", record<settings_navigation::Open>()),
        row("settings_navigation", "close", record<settings_navigation::Close>()),
        row("state", "wait_for_change", record<state::Wait>()),
        row("state", "inspect", record<state::Inspect>()),
        row("telemetry", "list_outings", record<telemetry::Empty>()),
        row("telemetry", "channel_catalog", record<telemetry::SourceArguments>()),
        row("telemetry", "snapshot", record<telemetry::SourceArguments>()),
        row("telemetry", "channels", record<telemetry::SourceArguments>()),
        row("telemetry", "query_batch", record<telemetry::BatchArguments>()),
        row("telemetry", "query_with_reference", record<lap_queries::ReferencedQuery>()),
        row("telemetry", "query_raw", record<telemetry::RawArguments>()),
        row("telemetry", "export_channels", record<telemetry::ExportArguments>()),
        row("telemetry", "export_lap_channels", record<telemetry::LapExportArguments>()),
        row("telemetry", "export_with_reference", record<telemetry::ReferencedExportArguments>()),
        row("telemetry", "aggregate", record<telemetry::AggregateArguments>()),
        row("telemetry", "query_plot", record<telemetry::PlotArguments>()),
        row("telemetry", "query_resampled", record<telemetry::ResampledArguments>()),
        row("telemetry", "list_laps", record<telemetry::LapArguments>()),
        row("telemetry", "query_lap_channels", record<telemetry::LapChannelArguments>()),
        row("telemetry", "compare_laps", record<telemetry::ComparisonAnalysis>()),
        row("telemetry", "optimal_lap", record<telemetry::OptimalAnalysis>()),
        row("telemetry", "optimal_lap_across_outings", record<lap_queries::CombinedOptimal>()),
        row("telemetry", "query_optimal_channels", record<lap_queries::CombinedOptimalChannels>()),
        row("telemetry", "export_optimal_channels", record<telemetry::optimal::OptimalExport>()),
        row("telemetry", "export_script", record<telemetry::script_exports::ScriptExport>()),
        row("telemetry", "query_events", record<telemetry::EventArguments>()),
        row("telemetry", "preview_script", record<telemetry::PreviewArguments>()),
        row("telemetry", "evaluate", record<telemetry::EvaluateArguments>()),
        row("tracks", "inspect", record<track_queries::Inspect>()),
        row("tracks", "query_geometry", record<track_queries::Geometry>()),
        row("track_library", "list", record<track_library::List>()),
        row("track_library", "inspect_file", record<track_library::InspectFile>()),
        {"workspace", "inspect", record<workspace::Empty>(), record<workspace::WorkspaceState>()},
        row("workspace", "select_page", record<workspace::Select>()),
        row("workspace", "rename_page", record<workspace::Rename>()),
        row("workspace", "reorder_pages", record<workspace::Reorder>()),
        row("workspace", "configure_page", record<workspace::Configure>()),
        row("workspace", "batch", record<workspace::Batch>()),
    };
}

// The descriptions of the page settings, by key.
struct SettingText {
    // Has to match the property name in the PageSettings schema exactly; an entry with any other
    // key is never picked up and raises no error.
    std::string_view key;
    std::string_view description;
};
// Supplies descriptions only and does not decide which settings exist. A page setting without an
// entry here still gets a descriptor, with an empty description.
constexpr SettingText setting_texts[] = {
    {"column_widths_rems", "Files, analysis and video column widths"},
    {"files_collapsed", "Collapse files panel"},
    {"video_collapsed", "Collapse video panel"},
    {"show_sectors", "Show sector boundaries"},
};

// Looks the key up by a linear scan, which is enough for so short a list. For example,
// "show_sectors" gives "Show sector boundaries".
std::string setting_description(std::string_view key) {
    for (const auto& text : setting_texts) {
        if (text.key == key) {
            return std::string(text.description);
        }
    }
    // An unlisted key is not an error; the caller stores the empty string as the description.
    return {};
}

}  // namespace

// Building on first use avoids depending on the initialisation order of other statics, and the
// initialisation is thread-safe. Callers share the one table by const reference and cannot change
// it.
const std::vector<OperationSchemaRoot>& operation_schema_roots() {
    static const std::vector<OperationSchemaRoot> table = build_table();
    return table;
}

// Returns a copy of the row, or no value when the pair is not listed, and leaves it to the caller
// whether that is an error.
std::optional<OperationSchemaRoot> find_operation_schema_root(std::string_view feature,
                                                              std::string_view operation) {
    for (const auto& root : operation_schema_roots()) {
        // Both parts have to match, because operation names repeat across features: "inspect"
        // occurs under layout, live, playback and others. The first match wins, so a duplicate row
        // further down would have no effect.
        if (root.feature == feature && root.operation == operation) {
            return root;
        }
    }
    return std::nullopt;
}

// Takes the schemas from the table, so a registration cannot disagree with it. The feature serves
// only for the lookup and the failure text; register_operation receives the operation name alone.
OperationDescriptor register_table_operation(std::string_view feature, std::string_view operation,
                                             std::string_view description,
                                             ExecutionClass execution) {
    const auto root = find_operation_schema_root(feature, operation);
    // A missing row is treated as a programming error, not as bad input. For the unlisted pair
    // "layout" and "resize", the text ends in "layout.resize". The use of root below relies on
    // this call not returning.
    if (!root) {
        ::kelvanor::telemetry::fail_invariant("operation without a schema root: " +
                                              std::string(feature) + "." + std::string(operation));
    }
    // For "layout" and "resize_rows", this passes the Resize schema as the arguments and the
    // any-value schema as the result.
    return register_operation(operation, description, execution, root->arguments, root->result);
}

// Produces one descriptor per property of the page settings, in the order in which the schema
// document yields them. A property added to PageSettings thus appears without a change here, apart
// from its description.
std::vector<SettingDescriptor> workspace_setting_descriptors() {
    // Held in a named local because the loop below walks references into it; a temporary inside
    // the loop header could be destroyed before the first pass.
    const Json document = root_schema_document(Record<workspace::PageSettings>::schema_type());
    // The defaults come from writing a default-constructed PageSettings, so they follow the
    // initial values of the struct and are not repeated here.
    const Json defaults = Record<workspace::PageSettings>::write(workspace::PageSettings{});
    std::vector<SettingDescriptor> settings;
    // Relies on the document having a "properties" object, whose keys are the setting names.
    for (const auto& [key, schema] : document["properties"].items()) {
        SettingDescriptor setting;
        setting.id = key;
        setting.description = setting_description(key);
        setting.schema = schema;
        // A key that the writer left out of the defaults gets an explicit null, so the descriptor
        // still states a default value.
        setting.default_value = defaults.contains(key) ? defaults[key] : Json(nullptr);
        // The unit is inferred from the name alone: "column_widths_rems" gets "rem", while
        // "files_collapsed" keeps the descriptor's initial unit. Renaming a setting can therefore
        // change its unit.
        if (key.ends_with("rems")) {
            setting.unit = "rem";
        }
        // The setting is moved from and not used again; the next pass starts with a fresh one, so
        // no unit carries over.
        settings.push_back(std::move(setting));
    }
    return settings;
}

}  // namespace kelvanor::application
