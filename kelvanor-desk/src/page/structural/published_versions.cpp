/*
 * Reads pages out of the published workspace as versions, each a saved model with its published
 * view, and decides whether a staged change may replace them. A command first has its revision
 * admitted, then reads versions, edits copies and passes both sets to check_versions, which
 * compares the old ones with what is published now and validates the new ones. The size check and
 * staged_summary then wrap the forward and inverse records into the result. Failures come back as
 * errors in std::expected, and nothing here writes to the workspace it was given.
 */
#include "kelvanor-desk/page/structural/published_versions.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

namespace saved = application::records::workspace_document;

// Missing and malformed ids both give an empty optional, so a caller must test for that before
// comparing two results: two unreadable ids would compare equal.
std::optional<Uuid> model_id(const Json& model) {
    const Json* id = member(model, "id");
    auto decoded = decode_uuid(id ? *id : Json());
    return decoded ? std::optional(*decoded) : std::nullopt;
}

std::size_t trace_count(const saved::PersistedTelemetryPlot& plot) {
    std::size_t traces = 0;
    for (const auto& axis : plot.axes)
        traces += axis.channels.size();
    return traces;
}

// No row of a staged page holds more than a widget row or a plot can show.
std::expected<void, ApplicationError> check_row_capacity(
    const std::vector<saved::PersistedTelemetryRow>& rows) {
    for (const auto& row : rows) {
        if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value)) {
            if (widgets->widgets.size() > max_widgets_in_row)
                return std::unexpected(ApplicationError::make(
                    application::ErrorCode::invalid_arguments, "Widget row exceeds capacity."));
            // A widget row is bounded by its widget count alone; the axis and trace limits below
            // are for plots.
            continue;
        }
        // Whatever is not a widget row is read as a plot here, and std::get throws if the row
        // holds some other alternative. A new row kind needs its own branch above.
        const auto& plot = std::get<saved::PersistedTelemetryPlot>(row.value);
        if (plot.axes.size() > max_plot_axes || trace_count(plot) > max_plot_traces)
            return std::unexpected(ApplicationError::make(
                application::ErrorCode::limit_exceeded,
                "This plot exceeds the staged recovery limit of 4 axes and 8 traces."));
    }
    return {};
}

std::expected<void, ApplicationError> check_page_capacity(const PersistedTelemetryPage& page) {
    // The side column obeys the same row limits as the page's own rows, and the first refusal is
    // the one reported.
    for (const auto* rows : {&page.rows, &page.column.rows})
        if (auto fits = check_row_capacity(*rows); !fits)
            return fits;
    return {};
}

// The item a published page view shows expanded; none when it shows none.
std::expected<std::optional<Uuid>, ApplicationError> view_expanded(const Json& view) {
    const Json* expanded = member(view, "expanded");
    return decode_optional_uuid(expanded ? *expanded : Json());
}

// Having no rows is not enough: a page with a setting, a detector, a marker filter or markers
// switched on still has a configuration worth keeping, so it does not count as empty.
bool page_is_empty(const PersistedTelemetryPage& page) {
    return page.rows.empty() && page.column.rows.empty() && page.settings.empty() &&
           page.events.detectors.empty() && page.events.marker_filter.empty() &&
           !page.events.show_markers;
}

}  // namespace

// Null configurations and an unlisted page both give null. The returned pointer shares ownership
// of the form, so it stays valid after the configurations are released.
std::shared_ptr<const PageForm> page_configuration_of(
    const PublishedPageConfigurations* configurations, const Uuid& page) {
    if (configurations == nullptr)
        return nullptr;
    for (const auto& [id, form] : configurations->pages)
        if (id == page)
            return form;
    return nullptr;
}

std::shared_ptr<const PageForm> published_page_configuration(
    const application::PublishedSnapshot& snapshot, const Uuid& page) {
    const auto found = snapshot.payloads.find("workspace");
    if (found == snapshot.payloads.end())
        return nullptr;
    // The payload may yield a null pointer, which page_configuration_of accepts. The temporary it
    // comes from lasts until the call has returned its own shared pointer.
    return page_configuration_of(found->second.as<PublishedPageConfigurations>().get(), page);
}

Json workspace_with_records(const application::PublishedSnapshot& snapshot) {
    // This is a local copy, so the configurations added below do not reach the snapshot.
    Json workspace = snapshot.document("workspace");
    const auto found = snapshot.payloads.find("workspace");
    // Without a payload or a pages array the document goes back as published. The object test
    // comes first because the subscripts that follow need one.
    if (found == snapshot.payloads.end() || !workspace.is_object() ||
        !workspace.contains("pages") || !workspace["pages"].is_array())
        return workspace;
    // Held in a local so that the configurations outlive the whole loop, which passes only the raw
    // pointer on.
    const auto configurations = found->second.as<PublishedPageConfigurations>();
    for (Json& page : workspace["pages"]) {
        const Json* id = member(page, "id");
        auto decoded = decode_uuid(id ? *id : Json());
        // A page whose id cannot be read has nothing to be matched by, so it keeps its published
        // form and the others are still filled in.
        if (!decoded)
            continue;
        if (auto form = page_configuration_of(configurations.get(), *decoded))
            page["configuration"] = form->whole();
    }
    return workspace;
}

std::expected<std::uint64_t, ApplicationError> admit_command_revision(
    const Json& workspace, const application::MutationRequest& request) {
    auto revision = published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    const Json* expected = member(request.arguments, "expected_revision");
    // The empty error only gives both branches one type; its text is dropped, because a missing
    // and an unreadable revision get the same message below.
    auto expected_revision =
        expected ? application::read_u64(*expected) : std::unexpected(std::string());
    if (!expected_revision)
        return std::unexpected(ApplicationError::make(application::ErrorCode::invalid_arguments,
                                                      "expected_revision is required."));
    // The request may carry a revision of its own beside the one in its arguments; when it does
    // not, the argument stands in for it. Both must equal the published one: with 7 published, an
    // argument of 6 is a conflict.
    const std::uint64_t admitted = request.expected_revision.value_or(*expected_revision);
    if (*expected_revision != *revision || admitted != *revision)
        return std::unexpected(ApplicationError::revision_conflict(*expected_revision, *revision));
    return *revision;
}

// Decoding the model and writing it again puts it in the form the page writer produces. That form
// matters because check_versions compares models as whole JSON values.
std::expected<void, ApplicationError> normalize_page_version(Version& version) {
    auto record = decode_persisted_telemetry_page(version.model);
    if (!record)
        return std::unexpected(record.error());
    auto written = persisted_page_to_json(*record);
    if (!written)
        return std::unexpected(written.error());
    // The version is touched only after both steps have succeeded, so a failure leaves it
    // unchanged. The flag is then derived from the same record as the model, which keeps the two
    // in step.
    version.model = std::move(*written);
    version.view["empty_configuration"] = page_is_empty(*record);
    return {};
}

std::expected<std::uint64_t, ApplicationError> published_workspace_revision(const Json& workspace) {
    const Json* revision = member(workspace, "revision");
    auto value = revision ? application::read_u64(*revision) : std::unexpected(std::string());
    if (!value)
        return std::unexpected(page_configuration_unpublished_error());
    return *value;
}

std::expected<Version, ApplicationError> read_published_version(const Json& workspace,
                                                                const Uuid& page) {
    // This overload reads the page's saved model out of the workspace JSON; the one in
    // published_page.cpp builds a record from a live page.
    auto model = published_page_record(workspace, page);
    if (!model)
        return std::unexpected(model.error());
    auto view = published_page_view(workspace, page);
    if (!view)
        return std::unexpected(view.error());
    return Version{.model = std::move(*model), .view = std::move(*view)};
}

Json versions_to_json(const std::vector<Version>& versions) {
    Json list = Json::array();
    for (const Version& version : versions)
        list.push_back({{"model", version.model}, {"view", version.view}});
    return list;
}

std::expected<void, ApplicationError> check_versions(const Json& workspace,
                                                     const std::vector<Version>& before,
                                                     const std::vector<Version>& after,
                                                     BoundedPages bounded) {
    // Pages are paired by position, so the lists must be equally long. An empty change is refused
    // too, since it would otherwise pass without a single comparison.
    if (before.empty() || before.size() != after.size() || before.size() > max_staged_pages)
        return page_configuration_changed();
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto page = model_id(before[i].model);
        // The test for an unreadable id comes first; without it, two models lacking an id would
        // pass as the same page.
        if (!page || model_id(after[i].model) != page)
            return page_configuration_changed();
        auto current = read_published_version(workspace, *page);
        if (!current)
            return std::unexpected(current.error());
        // This is the conflict check proper: the change was computed from the before model, so any
        // later edit of the page refuses it. An undo passes the changed pages as before and is
        // held to the same rule.
        if (current->model != before[i].model)
            return page_configuration_changed();
        // The item the page shows expanded is still the one the change read.
        auto shown = view_expanded(current->view);
        if (!shown)
            return std::unexpected(shown.error());
        auto read = view_expanded(before[i].view);
        if (!read)
            return std::unexpected(read.error());
        // Optionals compare by presence as well as value, so none against none passes while none
        // against an item refuses.
        if (*shown != *read)
            return page_configuration_changed();
        auto record = decode_persisted_telemetry_page(after[i].model);
        if (!record || record->rows.size() > max_page_rows)
            return page_configuration_changed();
        // Bounded as it stands, a page loaded past a row's capacity takes no change whose undo
        // would leave it so again; bounded only as the change leaves it, it can still be brought
        // back within.
        if (bounded == BoundedPages::standing_and_changed) {
            auto standing = decode_persisted_telemetry_page(current->model);
            if (!standing)
                return page_configuration_changed();
            if (auto fits = check_page_capacity(*standing); !fits)
                return fits;
        }
        if (auto fits = check_page_capacity(*record); !fits)
            return fits;
        // The before version is checked as well as the after one, because an undo would put it
        // back.
        for (const Version* version : {&before[i], &after[i]})
            if (auto objects = page_layout_objects(version->model); !objects)
                return std::unexpected(objects.error());
        // The view the change publishes is one a reader of the workspace can read back.
        if (auto view = decode_published_page(after[i].view); !view)
            return std::unexpected(view.error());
    }
    return {};
}

application::OperationDescriptor structural_operation(std::string name, std::string description,
                                                      const application::SchemaType& arguments) {
    application::OperationDescriptor operation;
    operation.name = std::move(name);
    operation.description = std::move(description);
    operation.input_schema = application::root_schema_document(arguments);
    // The output schema accepts any value, so callers learn the shape of a result from the summary
    // and not from the schema.
    operation.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    operation.execution = application::ExecutionClass::bounded_ui_commit;
    operation.undoable = true;
    return operation;
}

std::expected<void, ApplicationError> check_recovery_record_sizes(const Json& forward,
                                                                  const Json& inverse,
                                                                  std::size_t limit) {
    // Each record is measured alone against the limit, not their sum: with a limit of 100, two
    // records of 80 both fit.
    for (const Json* record : {&forward, &inverse})
        if (auto fits = application::encode_result_within_limit(*record, limit); !fits)
            return std::unexpected(fits.error());
    return {};
}

Json staged_summary(Json forward, Json inverse, std::string scope_page,
                    std::optional<std::string> affected_item) {
    Json summary = Json::object();
    // The sizes are taken before the moves below empty the records. Counted as compact text,
    // {"a":1} and {} give 7 + 2 = 9.
    summary["recovery_bytes"] = forward.dump().size() + inverse.dump().size();
    summary["forward"] = std::move(forward);
    summary["inverse"] = std::move(inverse);
    summary["scope_page"] = std::move(scope_page);
    // The key is left out when no item is named, rather than written as null.
    if (affected_item)
        summary["affected_item"] = std::move(*affected_item);
    return summary;
}

}  // namespace kelvanor::desk::structural
