#include "kelvanor-desk/page/structural/widget_commands.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/widget_creation.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::MutationRequest;
namespace rc = application::records::root_commands;

constexpr float min_widget_width = 0.1F;

// The arguments of `kinds`: none.
struct Kinds {
    static const application::RecordSpec<Kinds>& spec() {
        static const auto spec = application::declare_record<Kinds>(
            {.name = "Kinds", .identity = "kelvanor_desk::widgets::Kinds"}, {});
        return spec;
    }
};

// The widget's place on the page: its row and its index there.
struct FoundWidget {
    std::size_t row = 0;
    std::size_t index = 0;
};

std::optional<FoundWidget> find_page_widget(const Json& model, const Uuid& target) {
    const Json* rows = member(model, "rows");
    if (rows == nullptr || !rows->is_array())
        return std::nullopt;
    const std::string wanted = target.to_string();
    for (std::size_t row = 0; row < rows->size(); ++row) {
        const Json& entry = (*rows)[row];
        const Json* type = member(entry, "type");
        const Json* content = member(entry, "row");
        const Json* widgets = content ? member(*content, "widgets") : nullptr;
        if (type == nullptr || *type != "widgets" || widgets == nullptr || !widgets->is_array())
            continue;
        for (std::size_t index = 0; index < widgets->size(); ++index) {
            const Json* widget = member((*widgets)[index], "widget");
            const Json* id = widget ? member(*widget, "id") : nullptr;
            if (id && *id == wanted)
                return FoundWidget{.row = row, .index = index};
        }
    }
    return std::nullopt;
}

std::expected<std::vector<float>, ApplicationError> widget_widths(const Json& widgets) {
    std::vector<float> widths;
    for (const Json& entry : widgets) {
        const Json* widget = member(entry, "widget");
        const Json* width = widget ? member(*widget, "width") : nullptr;
        if (width == nullptr || !width->is_number())
            return page_configuration_unpublished();
        widths.push_back(static_cast<float>(width->get<double>()));
    }
    return widths;
}

void write_widths(Json& widgets, const std::vector<float>& widths) {
    for (std::size_t i = 0; i < widths.size(); ++i)
        widgets[i]["widget"]["width"] = static_cast<double>(widths[i]);
}

bool too_narrow(const std::vector<float>& widths) {
    return std::any_of(widths.begin(), widths.end(), [](float width) {
        return !std::isfinite(width) || width < min_widget_width;
    });
}

ApplicationError shrinks_below_minimum() {
    return ApplicationError::invalid_arguments(
        "This change would shrink another item below its minimum size. Resize the layout or use "
        "a new row/page.");
}

// Takes the widget out; the row leaves with it when it held nothing else.
std::expected<void, ApplicationError> remove_widget(Json& model, const FoundWidget& found) {
    Json& widgets = model["rows"][found.row]["row"]["widgets"];
    if (widgets.size() == 1) {
        if (auto removed = remove_page_row(model, found.row); !removed)
            return std::unexpected(removed.error());
        if (auto rebalanced = rebalance_row_heights(model, RowRemoved{}); !rebalanced)
            return std::unexpected(shrinks_below_minimum());
        return {};
    }
    auto widths = widget_widths(widgets);
    if (!widths)
        return std::unexpected(widths.error());
    widgets.erase(widgets.begin() + static_cast<std::ptrdiff_t>(found.index));
    widths->erase(widths->begin() + static_cast<std::ptrdiff_t>(found.index));
    normalize_relative_sizes(*widths, true, false);
    if (too_narrow(*widths))
        return std::unexpected(shrinks_below_minimum());
    write_widths(widgets, *widths);
    return {};
}

// A copy with fresh identities right after the widget, taking w / (1 + w) of the row.
std::expected<Uuid, ApplicationError> duplicate_widget(Json& model, const FoundWidget& found) {
    Json& widgets = model["rows"][found.row]["row"]["widgets"];
    auto widths = widget_widths(widgets);
    if (!widths)
        return std::unexpected(widths.error());
    if (widgets.size() >= max_widgets_in_row)
        return std::unexpected(ApplicationError::invalid_arguments(
            "The widget row is full or the insertion index is outside it."));
    Json copy = root::with_fresh_identities(widgets[found.index]);
    auto id = decode_uuid(copy["widget"]["id"]);
    if (!id)
        return std::unexpected(id.error());
    const float width = (*widths)[found.index];
    insert_relative_size(*widths, width / (1.0F + width), found.index + 1, true, false);
    if (too_narrow(*widths))
        return std::unexpected(shrinks_below_minimum());
    widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(found.index + 1), std::move(copy));
    write_widths(widgets, *widths);
    return *id;
}

ChangeOutcome stage(const Json& workspace, const WidgetChange& change) {
    if (change.before.size() != 1)
        return std::unexpected(page_configuration_changed_error());
    if (auto current = check_versions(workspace, change.before, change.after); !current)
        return std::unexpected(current.error());
    Json forward = change.edit.serialize();
    Json inverse = change.edit.inverse().serialize();
    if (auto sizes = check_recovery_record_sizes(forward, inverse, widget_record_limit); !sizes)
        return std::unexpected(sizes.error());
    Json summary =
        staged_summary(std::move(forward), std::move(inverse),
                       change.before[0].model.value("id", ""), change.widget.to_string());
    return application::StagedChange{
        std::move(summary), application::Payload::of(std::make_shared<const WidgetChange>(change))};
}

ChangeOutcome change_widget(const Json& workspace, const LibraryScripts& library,
                            const MutationRequest& request) {
    auto revision = published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    if (request.expected_revision && *request.expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(*request.expected_revision, *revision));
    if (request.operation == "create") {
        auto created = prepare_widget_creation(workspace, library, request);
        if (!created)
            return std::unexpected(created.error());
        return stage(workspace, *created);
    }
    if (request.operation != "remove" && request.operation != "duplicate")
        return std::unexpected(ApplicationError::invalid_arguments("Unknown widget operation."));
    auto arguments = application::decode_operation_arguments<application::Record<rc::WidgetTarget>>(
        Json(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    if (auto outside = reject_side_column_item(workspace, arguments->target); !outside)
        return std::unexpected(outside.error());
    if (arguments->expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(arguments->expected_revision, *revision));
    auto page = read_published_version(workspace, arguments->page);
    if (!page)
        return std::unexpected(page.error());
    auto found = find_page_widget(page->model, arguments->target);
    if (!found)
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Widget no longer exists on this page."));
    WidgetChange change{.widget = arguments->target, .before = {*page}, .after = {*page}};
    Json& model = change.after[0].model;
    WidgetPlacement placement{.row_index = found->row, .index = found->index};
    if (request.operation == "remove") {
        placement.insert = false;
        placement.row_transition = model["rows"][found->row]["row"]["widgets"].size() == 1;
        if (auto removed = remove_widget(model, *found); !removed)
            return std::unexpected(removed.error());
    } else {
        auto copy = duplicate_widget(model, *found);
        if (!copy)
            return std::unexpected(copy.error());
        change.widget = *copy;
        placement.index = found->index + 1;
    }
    auto recorded = record_widget_edit(change.before[0], model, placement);
    if (!recorded)
        return std::unexpected(recorded.error());
    change.edit = std::move(recorded->edit);
    model = std::move(recorded->model);
    std::vector<Version> before_items = change.before;
    if (request.operation == "duplicate") {
        // The copy is published beside its original, so the refreshed view can list it.
        for (Json& item : before_items[0].view["items"]) {
            if (item.value("id", Json()) == arguments->target.to_string()) {
                Json copy = item;
                copy["id"] = change.widget.to_string();
                before_items[0].view["items"].push_back(std::move(copy));
                break;
            }
        }
    }
    if (auto refreshed = refresh_published_views(before_items, change.after); !refreshed)
        return std::unexpected(refreshed.error());
    return stage(workspace, change);
}

}  // namespace

application::FeatureDescriptor WidgetCommandsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "widgets";
    feature.description = "Widget construction and lifecycle";
    feature.version = 1;
    feature.operations.push_back(structural_operation(
        "create",
        "Create a widget using registered native settings and channel defaults. Omit row to "
        "create a row. Construction yields between channels and laps. All-lap tables support at "
        "most 16 loaded outings and 128 enabled laps including optimal laps; source data must be "
        "complete. Use kinds for schemas and defaults.",
        application::Record<rc::CreateWidget>::schema_type()));
    feature.operations.push_back(structural_operation(
        "remove",
        "Remove a widget; remove its row when empty. Preserve configuration for conflict-aware "
        "assistant undo.",
        application::Record<rc::WidgetTarget>::schema_type()));
    feature.operations.push_back(structural_operation(
        "duplicate",
        "Duplicate a widget after the original with fresh persistent identities. Row capacity and "
        "minimum widths are enforced.",
        application::Record<rc::WidgetTarget>::schema_type()));
    application::OperationDescriptor kinds = structural_operation(
        "kinds",
        "List widget kinds, channel counts, native setting defaults and schemas without "
        "querying kui.",
        application::Record<Kinds>::schema_type());
    kinds.execution = application::ExecutionClass::published_read;
    kinds.undoable = false;
    kinds.read_only = true;
    feature.operations.push_back(std::move(kinds));
    return feature;
}

// The list of kinds reads no argument, so none can make it fail.
application::Outcome WidgetCommandsFeature::read_published(std::string_view, const Json&,
                                                           const application::SnapshotRef&,
                                                           Json) const {
    return widget_kinds_answer(widget_kinds());
}

ChangeOutcome WidgetCommandsFeature::mutate(const application::PublishedSnapshot& snapshot,
                                            MutationRequest request) const {
    return change_widget(workspace_with_records(snapshot), published_script_library(snapshot),
                         request);
}

ChangeOutcome WidgetCommandsFeature::recover_publication(const Json& document,
                                                         application::RecoveryRecord record) const {
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto edit = decode_widget_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    auto current = read_published_version(document, edit->page);
    if (!current)
        return std::unexpected(current.error());
    auto replayed = replayed_page_version(*current, *edit);
    if (!replayed)
        return std::unexpected(replayed.error());
    const Json* widget = member(edit->widget, "widget");
    auto id = decode_uuid(widget ? widget->value("id", Json()) : Json());
    if (!id)
        return std::unexpected(id.error());
    return stage(document, WidgetChange{.widget = *id,
                                        .before = {std::move(*current)},
                                        .after = {std::move(*replayed)},
                                        .edit = std::move(*edit)});
}

}  // namespace kelvanor::desk::structural
