#include "kelvanor-desk/page/structural/widget_channel_commands.hpp"

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/page/structural/channel_choice.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"
#include "page/structural/saved_trace.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::MutationRequest;
namespace rc = application::records::root_commands;
using WidgetRecord =
    application::AdjacentEnum<application::records::workspace_document::PersistedTelemetryWidget>;

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::invalid_arguments(std::string(message)));
}

Json* widgets_of(Json& row) {
    if (row.is_object() && row.contains("widgets") && row["widgets"].is_array())
        return &row["widgets"];
    if (row.is_object() && row.contains("row") && row["row"].is_object() &&
        row["row"].contains("widgets") && row["row"]["widgets"].is_array())
        return &row["row"]["widgets"];
    return nullptr;
}

// The widget entry {"type", "widget"} with the identity, among the rows and the side column's.
std::expected<Json*, ApplicationError> find_widget_entry(Json& model, const Uuid& widget) {
    if (!model.is_object())
        return page_configuration_changed();
    const std::string id = widget.to_string();
    for (Json* row : mutable_page_rows(model)) {
        Json* widgets = widgets_of(*row);
        if (widgets == nullptr)
            continue;
        for (Json& entry : *widgets) {
            const Json* settings = member(entry, "widget");
            const Json* entry_id = settings ? member(*settings, "id") : nullptr;
            if (entry_id && *entry_id == id)
                return &entry;
        }
    }
    return invalid("Target is not a channel-bearing widget on this page.");
}

const WidgetKindDescriptor* kind_of(const std::vector<WidgetKindDescriptor>& kinds,
                                    const Json& entry) {
    const Json* type = member(entry, "type");
    if (type == nullptr || !type->is_string())
        return nullptr;
    return find_widget_kind(kinds, type->get_ref<const std::string&>());
}

// The page the change leaves still holds the target as a widget, and its saved settings read as
// a widget of the edit's kind: a replayed record is held to what the first change left.
std::expected<void, ApplicationError> check_changed_widget(const WidgetChannelEdit& edit) {
    Json model = edit.after.model;
    auto entry = find_widget_entry(model, edit.target);
    if (!entry)
        return std::unexpected(entry.error());
    const Json* settings = member(**entry, "widget");
    Json typed = {{"type", edit.kind}, {"widget", settings ? *settings : Json()}};
    if (auto widget = application::decode_operation_arguments<WidgetRecord>(std::move(typed));
        !widget)
        return std::unexpected(widget.error());
    return {};
}

// The kind first, then the page as the change read it, then the widget it leaves, and only then
// the sizes of the two records.
ChangeOutcome stage(const Json& workspace, const WidgetChannelEdit& edit) {
    const auto& kinds = widget_kinds();
    if (find_widget_kind(kinds, edit.kind) == nullptr)
        return page_configuration_unpublished();
    if (auto current = check_versions(workspace, {edit.before}, {edit.after}); !current)
        return std::unexpected(current.error());
    if (auto widget = check_changed_widget(edit); !widget)
        return std::unexpected(widget.error());
    Json forward = widget_channel_edit_to_json(edit);
    Json inverse = widget_channel_edit_to_json(edit.inverse());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, recovery_record_limit); !sizes)
        return std::unexpected(sizes.error());
    Json summary = staged_summary(std::move(forward), std::move(inverse),
                                  edit.before.model.value("id", ""), edit.target.to_string());
    return application::StagedChange{
        std::move(summary),
        application::Payload::of(std::make_shared<const WidgetChannelEdit>(edit))};
}

// The page the widget is on, as published.
std::expected<Version, ApplicationError> widget_page(const Json& workspace, const Uuid& widget) {
    auto found = find_published_page_item(workspace, widget);
    if (!found)
        return page_configuration_unpublished();
    const Json* page_id = member(*found->page, "id");
    auto page = decode_uuid(page_id ? *page_id : Json());
    if (!page)
        return std::unexpected(page.error());
    return read_published_version(workspace, *page);
}

// The slot's channel before and after the call, and the widget's settings with the new one.
std::expected<void, ApplicationError> change_slot(Json& settings, const WidgetChannelSlots& slots,
                                                  const rc::ConfigureWidgetChannel& call,
                                                  const LibraryScripts& published_library,
                                                  WidgetChannelEdit& edit) {
    if (auto checked = check_slot_widget_settings(slots, settings); !checked)
        return std::unexpected(checked.error());
    auto previous = read_slot_channel(slots, settings, call.slot);
    if (!previous)
        return std::unexpected(previous.error());
    auto current = decode_trace(*previous);
    if (!current)
        return std::unexpected(current.error());
    if (call.channel && is_script_choice(*call.channel))
        edit.library = published_library;
    auto next = configured_channel(
        *current,
        {.channel = call.channel, .smoothness = call.smoothness, .display_unit = call.display_unit},
        edit.library);
    if (!next)
        return std::unexpected(next.error());
    edit.previous = std::move(*previous);
    edit.next = trace_json(*next);
    auto changed = write_slot_channel(slots, settings, call.slot, edit.next);
    if (!changed)
        return std::unexpected(changed.error());
    settings = std::move(*changed);
    return {};
}

ChangeOutcome configure(const Json& workspace, const LibraryScripts& published_library,
                        const MutationRequest& request) {
    if (request.operation != "configure")
        return invalid("Unknown widget channel operation.");
    auto call =
        application::decode_operation_arguments<application::Record<rc::ConfigureWidgetChannel>>(
            Json(request.arguments));
    if (!call)
        return std::unexpected(call.error());
    if (auto revision = admit_command_revision(workspace, request); !revision)
        return std::unexpected(revision.error());
    auto before = widget_page(workspace, call->target);
    if (!before)
        return std::unexpected(before.error());
    WidgetChannelEdit edit{.target = call->target, .slot = call->slot, .before = *before};
    Json model = edit.before.model;
    auto entry = find_widget_entry(model, call->target);
    if (!entry)
        return std::unexpected(entry.error());
    const auto& kinds = widget_kinds();
    const WidgetKindDescriptor* kind = kind_of(kinds, **entry);
    if (kind == nullptr)
        return page_configuration_unpublished();
    edit.kind = kind->kind;
    if (auto changed =
            change_slot((**entry)["widget"], kind->slots, *call, published_library, edit);
        !changed)
        return std::unexpected(changed.error());
    auto record = decode_persisted_telemetry_page(model);
    if (!record)
        return std::unexpected(record.error());
    auto written = persisted_page_to_json(*record);
    if (!written)
        return std::unexpected(written.error());
    std::vector<Version> after{{.model = std::move(*written), .view = edit.before.view}};
    if (auto refreshed = refresh_published_views({edit.before}, after); !refreshed)
        return std::unexpected(refreshed.error());
    edit.after = std::move(after.front());
    return stage(workspace, edit);
}

}  // namespace

WidgetChannelEdit WidgetChannelEdit::inverse() const {
    WidgetChannelEdit inverted = *this;
    std::swap(inverted.previous, inverted.next);
    std::swap(inverted.before, inverted.after);
    return inverted;
}

Json widget_channel_edit_to_json(const WidgetChannelEdit& edit) {
    Json json = Json::object();
    json["target"] = edit.target.to_string();
    json["slot"] = edit.slot;
    json["kind"] = edit.kind;
    json["previous"] = edit.previous;
    json["next"] = edit.next;
    json["before"] = versions_to_json({edit.before}).front();
    json["after"] = versions_to_json({edit.after}).front();
    return json;
}

std::expected<WidgetChannelEdit, ApplicationError> decode_widget_channel_edit(Json value) {
    auto record = application::read_value<
        application::Record<application::records::command_edits::WidgetChannelEdit>>(
        std::move(value));
    if (!record)
        return std::unexpected(ApplicationError::invalid_arguments(record.error()));
    return WidgetChannelEdit{
        .target = record->target,
        .slot = record->slot,
        .kind = std::move(record->kind),
        .previous = trace_json(record->previous),
        .next = trace_json(record->next),
        .before = {.model = std::move(record->before.model),
                   .view = std::move(record->before.view)},
        .after = {.model = std::move(record->after.model), .view = std::move(record->after.view)}};
}

application::FeatureDescriptor WidgetChannelsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "widget_channels";
    feature.description = "Widget channel bindings and calculation settings";
    feature.version = 1;
    feature.operations.push_back(structural_operation(
        "configure",
        "Change one widget channel, unit or smoothing. Preserve widget identity, viewport, "
        "settings and other channels. Channel slots are registered by each widget. Preparation "
        "yields between selected laps and supports assistant recovery.",
        application::Record<rc::ConfigureWidgetChannel>::schema_type()));
    return feature;
}

application::Outcome WidgetChannelsFeature::read_published(std::string_view, const Json&,
                                                           const application::SnapshotRef&,
                                                           Json) const {
    return page_configuration_unpublished();
}

ChangeOutcome WidgetChannelsFeature::mutate(const application::PublishedSnapshot& snapshot,
                                            MutationRequest request) const {
    return configure(workspace_with_records(snapshot), published_script_library(snapshot), request);
}

ChangeOutcome WidgetChannelsFeature::recover_publication(const Json& document,
                                                         application::RecoveryRecord record) const {
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto edit = decode_widget_channel_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    return stage(document, *edit);
}

}  // namespace kelvanor::desk::structural
