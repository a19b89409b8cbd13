#include "kelvanor-desk/page/structural/published_versions.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

std::optional<Uuid> model_id(const Json& model) {
    const Json* id = member(model, "id");
    auto decoded = decode_uuid(id ? *id : Json());
    return decoded ? std::optional(*decoded) : std::nullopt;
}

bool page_is_empty(const PersistedTelemetryPage& page) {
    return page.rows.empty() && page.column.rows.empty() && page.settings.empty() &&
           page.events.detectors.empty() && page.events.marker_filter.empty() &&
           !page.events.show_markers;
}

}  // namespace

std::expected<std::uint64_t, ApplicationError> admit_command_revision(
    const Json& workspace, const application::MutationRequest& request) {
    auto revision = published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    const Json* expected = member(request.arguments, "expected_revision");
    auto expected_revision =
        expected ? application::read_u64(*expected) : std::unexpected(std::string());
    if (!expected_revision)
        return std::unexpected(ApplicationError::make(application::ErrorCode::invalid_arguments,
                                                      "expected_revision is required."));
    const std::uint64_t admitted = request.expected_revision.value_or(*expected_revision);
    if (*expected_revision != *revision || admitted != *revision)
        return std::unexpected(ApplicationError::revision_conflict(*expected_revision, *revision));
    return *revision;
}

std::expected<void, ApplicationError> normalize_page_version(Version& version) {
    auto record = decode_persisted_telemetry_page(version.model);
    if (!record)
        return std::unexpected(record.error());
    auto written = persisted_page_to_json(*record);
    if (!written)
        return std::unexpected(written.error());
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
                                                     const std::vector<Version>& after) {
    if (before.empty() || before.size() != after.size() || before.size() > max_staged_pages)
        return page_configuration_changed();
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto page = model_id(before[i].model);
        if (!page || model_id(after[i].model) != page)
            return page_configuration_changed();
        auto current = read_published_version(workspace, *page);
        if (!current)
            return std::unexpected(current.error());
        if (current->model != before[i].model)
            return page_configuration_changed();
        auto record = decode_persisted_telemetry_page(after[i].model);
        if (!record || record->rows.size() > max_page_rows)
            return page_configuration_changed();
        if (auto objects = page_layout_objects(after[i].model); !objects)
            return std::unexpected(objects.error());
    }
    return {};
}

application::OperationDescriptor structural_operation(std::string name, std::string description,
                                                      const application::SchemaType& arguments) {
    application::OperationDescriptor operation;
    operation.name = std::move(name);
    operation.description = std::move(description);
    operation.input_schema = application::root_schema_document(arguments);
    operation.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    operation.execution = application::ExecutionClass::bounded_ui_commit;
    operation.undoable = true;
    return operation;
}

std::expected<void, ApplicationError> check_recovery_record_sizes(const Json& forward,
                                                                  const Json& inverse,
                                                                  std::size_t limit) {
    for (const Json* record : {&forward, &inverse})
        if (auto fits = application::encode_result_within_limit(*record, limit); !fits)
            return std::unexpected(fits.error());
    return {};
}

Json staged_summary(Json forward, Json inverse, std::string scope_page,
                    std::optional<std::string> affected_item) {
    Json summary = Json::object();
    summary["recovery_bytes"] = forward.dump().size() + inverse.dump().size();
    summary["forward"] = std::move(forward);
    summary["inverse"] = std::move(inverse);
    summary["scope_page"] = std::move(scope_page);
    if (affected_item)
        summary["affected_item"] = std::move(*affected_item);
    return summary;
}

}  // namespace kelvanor::desk::structural
