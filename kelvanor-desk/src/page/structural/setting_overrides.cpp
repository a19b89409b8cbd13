#include "kelvanor-desk/page/structural/setting_overrides.hpp"

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::field;
using application::MutationRequest;
namespace kinds = application::kinds;

struct InspectOverrides {
    Uuid page{};
    static const application::RecordSpec<InspectOverrides>& spec() {
        static const auto spec = application::declare_record<InspectOverrides>(
            {.name = "Inspect", .identity = "kelvanor_desk::setting_overrides::Inspect"},
            {field<&InspectOverrides::page, kinds::UuidText>("page")});
        return spec;
    }
};

struct SetOverride {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::string name{};
    double value = 0.0;
    std::optional<std::string> unit{};
    static const application::RecordSpec<SetOverride>& spec() {
        static const auto spec = application::declare_record<SetOverride>(
            {.name = "Set", .identity = "kelvanor_desk::setting_overrides::Set"},
            {field<&SetOverride::expected_revision, kinds::U64>("expected_revision"),
             field<&SetOverride::page, kinds::UuidText>("page"),
             field<&SetOverride::name, kinds::Text>(
                 "name", {.description = "The setting's name, as scripts declare it in `setting = "
                                         "\"<name>\"`. It\nneed not have a global value."}),
             field<&SetOverride::value, kinds::F64>("value"),
             field<&SetOverride::unit, kinds::Optional<kinds::Text>>(
                 "unit", {.defaulted = true,
                          .description = "A unit such as \"kg\", \"km/h\", \"bar\", \"%\" or "
                                         "\"s\"; omit for a plain number."})});
        return spec;
    }
};

struct RemoveOverride {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::string name{};
    static const application::RecordSpec<RemoveOverride>& spec() {
        static const auto spec = application::declare_record<RemoveOverride>(
            {.name = "Remove", .identity = "kelvanor_desk::setting_overrides::Remove"},
            {field<&RemoveOverride::expected_revision, kinds::U64>("expected_revision"),
             field<&RemoveOverride::page, kinds::UuidText>("page"),
             field<&RemoveOverride::name, kinds::Text>("name")});
        return spec;
    }
};

ApplicationError setting_override_error(std::string message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

std::expected<ScriptSettings, ApplicationError> page_overrides(const Json& model) {
    auto record = decode_persisted_telemetry_page(model);
    if (!record)
        return std::unexpected(record.error());
    return record->settings;
}

ChangeOutcome stage(const Json& workspace, const SettingOverridesEdit& edit) {
    if (auto overrides = page_overrides(edit.after.model); !overrides)
        return std::unexpected(overrides.error());
    if (auto current = check_versions(workspace, {edit.before}, {edit.after},
                                      BoundedPages::standing_and_changed);
        !current)
        return std::unexpected(current.error());
    Json forward = setting_overrides_edit_to_json(edit);
    Json inverse = setting_overrides_edit_to_json(edit.inverse());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, recovery_record_limit); !sizes)
        return std::unexpected(sizes.error());
    Json summary =
        staged_summary(std::move(forward), std::move(inverse), edit.before.model.value("id", ""));
    return application::StagedChange{
        std::move(summary),
        application::Payload::of(std::make_shared<const SettingOverridesEdit>(edit))};
}

// The overrides after the operation, or why it cannot be done.
std::expected<ScriptSettings, ApplicationError> changed_overrides(const MutationRequest& request,
                                                                  ScriptSettings overrides) {
    if (request.operation == "remove") {
        auto arguments =
            application::decode_operation_arguments<application::Record<RemoveOverride>>(
                Json(request.arguments));
        if (!arguments)
            return std::unexpected(arguments.error());
        if (overrides.erase(arguments->name) == 0)
            return std::unexpected(ApplicationError::make(
                ErrorCode::not_found, "The page has no override of '" + arguments->name + "'."));
        return overrides;
    }
    if (request.operation != "set")
        return std::unexpected(setting_override_error("Unknown setting override operation."));
    auto arguments = application::decode_operation_arguments<application::Record<SetOverride>>(
        Json(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    std::optional<std::string> unit = arguments->unit;
    if (unit && unit->find_first_not_of(" \t\r\n") == std::string::npos)
        unit.reset();
    overrides.insert_or_assign(arguments->name,
                               telemetry::scripting::SettingValue::make(arguments->value, unit));
    return overrides;
}

ChangeOutcome change_override(const Json& workspace, const MutationRequest& request) {
    if (auto admitted = admit_command_revision(workspace, request); !admitted)
        return std::unexpected(admitted.error());
    const Json* page_text = member(request.arguments, "page");
    auto page = decode_uuid(page_text ? *page_text : Json());
    if (!page)
        return std::unexpected(page.error());
    auto before = read_published_version(workspace, *page);
    if (!before)
        return std::unexpected(before.error());
    auto overrides = page_overrides(before->model);
    if (!overrides)
        return std::unexpected(overrides.error());
    auto after_overrides = changed_overrides(request, std::move(*overrides));
    if (!after_overrides)
        return std::unexpected(after_overrides.error());
    if (auto refused = validate_script_settings(*after_overrides))
        return std::unexpected(setting_override_error(*refused));
    SettingOverridesEdit edit{.before = *before, .after = *before};
    edit.after.model["settings"] = script_settings_json(*after_overrides);
    if (auto normalized = normalize_page_version(edit.after); !normalized)
        return std::unexpected(normalized.error());
    return stage(workspace, edit);
}

application::OperationDescriptor inspect_operation() {
    application::OperationDescriptor operation = structural_operation(
        "inspect",
        "Read a page's script setting overrides, the global values and the effective settings "
        "its scripts read (overrides over globals), with the workspace revision.",
        application::Record<InspectOverrides>::schema_type());
    operation.execution = application::ExecutionClass::published_read;
    operation.undoable = false;
    operation.read_only = true;
    return operation;
}

}  // namespace

ScriptSettings published_global_script_settings(const application::PublishedSnapshot& snapshot) {
    const Json& area = snapshot.document("script_settings");
    const Json* settings = member(area, "settings");
    if (settings == nullptr || settings->is_null())
        return {};
    auto read = parse_script_settings_document(*settings);
    return read ? std::move(*read) : ScriptSettings{};
}

Json setting_overrides_edit_to_json(const SettingOverridesEdit& edit) {
    return {{"before", versions_to_json({edit.before})[0]},
            {"after", versions_to_json({edit.after})[0]}};
}

// The edit is read by its record: a fault of its shape is the reader's message.
std::expected<SettingOverridesEdit, ApplicationError> decode_setting_overrides_edit(Json value) {
    auto read = application::decode_operation_arguments<
        application::Record<application::records::command_edits::PageSettingsEdit>>(
        std::move(value));
    if (!read)
        return std::unexpected(std::move(read.error()));
    return SettingOverridesEdit{
        .before = {.model = std::move(read->before.model), .view = std::move(read->before.view)},
        .after = {.model = std::move(read->after.model), .view = std::move(read->after.view)}};
}

application::FeatureDescriptor SettingOverridesFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "setting_overrides";
    feature.description = "Per-page overrides of the global script settings";
    feature.version = 1;
    feature.operations.push_back(inspect_operation());
    feature.operations.push_back(structural_operation(
        "set",
        "Override one script setting on a page. Scripts on the page read the override instead of "
        "the global value (script_settings); the name need not exist globally. Overrides are "
        "part of the page configuration and export with it. The math channels, detectors and "
        "aggregations on the page that read it are recomputed.",
        application::Record<SetOverride>::schema_type()));
    feature.operations.push_back(structural_operation(
        "remove",
        "Delete one script setting override from a page; its scripts read the global value "
        "again, or their declared default.",
        application::Record<RemoveOverride>::schema_type()));
    return feature;
}

application::Outcome SettingOverridesFeature::read_published(
    std::string_view, const Json& document, const application::SnapshotRef& snapshot,
    Json arguments) const {
    auto inspect = application::decode_operation_arguments<application::Record<InspectOverrides>>(
        std::move(arguments));
    if (!inspect)
        return std::unexpected(inspect.error());
    const Json workspace = snapshot ? workspace_with_records(*snapshot) : document;
    auto version = read_published_version(workspace, inspect->page);
    if (!version)
        return std::unexpected(version.error());
    auto overrides = page_overrides(version->model);
    if (!overrides)
        return std::unexpected(overrides.error());
    auto revision = published_workspace_revision(document);
    if (!revision)
        return std::unexpected(revision.error());
    const ScriptSettings global =
        snapshot ? published_global_script_settings(*snapshot) : ScriptSettings{};
    Json answer = Json::object();
    answer["page"] = inspect->page.to_string();
    answer["revision"] = *revision;
    answer["overrides"] = script_settings_json(*overrides);
    answer["global"] = script_settings_json(global);
    answer["effective"] = script_settings_json(merge_script_settings(global, *overrides));
    return answer;
}

ChangeOutcome SettingOverridesFeature::mutate_publication(const Json& document,
                                                          MutationRequest request) const {
    return change_override(document, request);
}

ChangeOutcome SettingOverridesFeature::recover_publication(
    const Json& document, application::RecoveryRecord record) const {
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto edit = decode_setting_overrides_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    return stage(document, *edit);
}

}  // namespace kelvanor::desk::structural
