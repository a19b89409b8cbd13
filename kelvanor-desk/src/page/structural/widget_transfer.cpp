/*
 * Moves a widget into another widget row or a new one, within a page or between two pages.
 * move_widget reads the published pages into before, edits a copy of them as after through
 * take_widget and put_widget, refreshes the views and passes the move to stage, which checks it
 * and builds the change. A move carries whole page versions for both sides, so undo exchanges them
 * instead of working the steps backwards. recover_publication decodes such a record and ends in
 * the same stage function.
 */
#include "kelvanor-desk/page/structural/widget_transfer.hpp"

#include <cmath>

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::MutationRequest;
namespace rc = application::records::root_commands;
namespace edits = application::records::command_edits;

constexpr float new_row_height = 0.25F;
// Compared after normalisation, so it limits the final share of the row and not the weight.
constexpr float min_widget_width = 0.1F;

// How much of a row each kind of widget takes, before the row's widths are normalised.
float kind_weight(std::string_view kind) {
    // Only the ratio counts: a value beside a table enters as 1 and 2. Zero marks a kind not
    // listed here, and rebalance_widget_widths refuses a row holding one, so a new kind needs a
    // weight before such rows can change.
    if (kind == "value" || kind == "events")
        return 1.0F;
    if (kind == "table" || kind == "histogram" || kind == "scatter" || kind == "track_map" ||
        kind == "stint")
        return 2.0F;
    return 0.0F;
}

edits::Position position_record(const WidgetPosition& position) {
    return {.page = position.page, .row = position.row, .index = position.index};
}

WidgetPosition widget_position(const edits::Position& position) {
    return {.page = position.page, .row = position.row, .index = position.index};
}

std::vector<edits::Version> version_records(const std::vector<Version>& versions) {
    std::vector<edits::Version> records;
    records.reserve(versions.size());
    for (const Version& version : versions)
        records.push_back({.model = version.model, .view = version.view});
    return records;
}

// Moves the models and views out of the records, which must not be read afterwards.
std::vector<Version> versions_of(std::vector<edits::Version>& records) {
    std::vector<Version> versions;
    versions.reserve(records.size());
    for (edits::Version& record : records)
        versions.push_back({.model = std::move(record.model), .view = std::move(record.view)});
    return versions;
}

std::string text_of(const Uuid& id) {
    return id.to_string();
}

// The index of a widget row among a page's own rows, found by the row's id.
std::optional<std::size_t> widget_row_index(const Json& model, const Uuid& row) {
    // Rows of other types are counted too, so the result indexes the page's rows directly: below
    // one such row, the first widget row is 1.
    const Json* rows = member(model, "rows");
    if (rows == nullptr || !rows->is_array())
        return std::nullopt;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const Json& entry = (*rows)[i];
        const Json* content = member(entry, "row");
        const Json* id = content ? member(*content, "id") : nullptr;
        const Json* type = member(entry, "type");
        const Json* widgets = content ? member(*content, "widgets") : nullptr;
        if (id && *id == text_of(row) && type && *type == "widgets" && widgets &&
            widgets->is_array())
            return i;
    }
    return std::nullopt;
}

// The index must come from widget_row_index on the same model, because a missing key would be
// created here instead of reported. The reference does not outlast a change to the page's rows.
Json& row_widgets(Json& model, std::size_t index) {
    return model["rows"][index]["row"]["widgets"];
}

// The widget's own row and index on the page, searched in the page's own rows.
std::optional<WidgetPosition> find_widget(const Json& model, const Uuid& page, const Uuid& target) {
    // The position names the row by id and not by index, so it still holds when rows above come or
    // go. A row id that does not decode counts as not found.
    const Json* rows = member(model, "rows");
    if (rows == nullptr || !rows->is_array())
        return std::nullopt;
    for (const Json& entry : *rows) {
        const Json* content = member(entry, "row");
        const Json* widgets = content ? member(*content, "widgets") : nullptr;
        if (widgets == nullptr || !widgets->is_array())
            continue;
        for (std::size_t i = 0; i < widgets->size(); ++i) {
            const Json* widget = member((*widgets)[i], "widget");
            const Json* id = widget ? member(*widget, "id") : nullptr;
            if (id && *id == text_of(target)) {
                auto row = decode_uuid((*content)["id"]);
                if (!row)
                    return std::nullopt;
                return WidgetPosition{.page = page, .row = *row, .index = i};
            }
        }
    }
    return std::nullopt;
}

// Pages are matched by id and not by list order, because an inverted move between pages starts
// from the second one. The result points into versions and is the inner widget, without its type.
const Json* widget_at(const std::vector<Version>& versions, const WidgetPosition& position) {
    for (const Version& version : versions) {
        const Json* id = member(version.model, "id");
        if (id == nullptr || *id != text_of(position.page))
            continue;
        auto index = widget_row_index(version.model, position.row);
        if (!index)
            return nullptr;
        const Json& widgets = version.model["rows"][*index]["row"]["widgets"];
        return position.index < widgets.size() ? member(widgets[position.index], "widget")
                                               : nullptr;
    }
    return nullptr;
}

// New and recovered moves both end here, so a decoded record meets the same checks as a fresh one.
ChangeOutcome stage(const Json& workspace, const WidgetMove& move) {
    if (auto current =
            check_versions(workspace, move.before, move.after, BoundedPages::standing_and_changed);
        !current)
        return std::unexpected(current.error());
    // The widget must stand at its recorded place before, and arrive at its place after.
    const Json* before = widget_at(move.before, move.from);
    const Json* after = widget_at(move.after, move.to);
    const Json* before_id = before ? member(*before, "id") : nullptr;
    const Json* after_id = after ? member(*after, "id") : nullptr;
    // Equal rows would be a reorder, which this move does not cover.
    if (move.from.row == move.to.row || before_id == nullptr || after_id == nullptr ||
        *before_id != text_of(move.target) || *after_id != text_of(move.target))
        return page_configuration_changed();
    // Both directions are written now and both must fit the limit, so no move is staged whose undo
    // record would be too large. Each record holds 2 page versions for a move within a page and 4
    // between pages.
    Json forward = widget_move_to_json(move);
    Json inverse = widget_move_to_json(move.inverse());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, recovery_record_limit); !sizes)
        return std::unexpected(sizes.error());
    Json summary = staged_summary(std::move(forward), std::move(inverse), text_of(move.to.page),
                                  text_of(move.target));
    return application::StagedChange{
        std::move(summary), application::Payload::of(std::make_shared<const WidgetMove>(move))};
}

// Takes the widget out of its row; a row left empty leaves the page.
std::expected<Json, ApplicationError> take_widget(Json& model, const WidgetPosition& from) {
    auto row = widget_row_index(model, from.row);
    if (!row || from.index >= row_widgets(model, *row).size())
        return page_configuration_changed();
    Json& widgets = row_widgets(model, *row);
    // Copied before the erase, after which a reference would show the next widget or nothing.
    Json taken = widgets[from.index];
    widgets.erase(widgets.begin() + static_cast<std::ptrdiff_t>(from.index));
    // Once the emptied row is removed, widgets refers to a list that is gone and must not be used.
    if (!widgets.empty()) {
        if (auto rebalanced = rebalance_widget_widths(widgets); !rebalanced)
            return std::unexpected(rebalanced.error());
    } else if (auto removed = remove_page_row(model, *row); !removed) {
        return std::unexpected(removed.error());
    }
    // The page's heights are checked also when its row stays: a height already out of range
    // refuses the move instead of being saved again with it.
    if (auto rebalanced = rebalance_row_heights(model, RowRemoved{}); !rebalanced)
        return std::unexpected(rebalanced.error());
    return taken;
}

// Puts the widget into an existing row at `index` (appended without one), or into a new row.
std::expected<WidgetPosition, ApplicationError> put_widget(Json& model, const Uuid& page,
                                                           const rc::MoveWidget& arguments,
                                                           Json widget) {
    // With a row given, index counts widgets in that row; without one it counts rows of the page.
    if (arguments.row) {
        auto row = widget_row_index(model, *arguments.row);
        if (!row)
            return std::unexpected(ApplicationError::invalid_arguments(
                "Destination widget row does not exist on this page."));
        Json& widgets = row_widgets(model, *row);
        const std::size_t index = arguments.index.value_or(widgets.size());
        // An index equal to the size appends, so a row of 2 widgets that has room accepts 0 to 2.
        if (widgets.size() >= max_widgets_in_row || index > widgets.size())
            return std::unexpected(ApplicationError::invalid_arguments(
                "Destination widget capacity or insertion index is invalid."));
        widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(index), std::move(widget));
        // The new widget is already in the list, so its kind takes part in the widths of its
        // neighbours.
        if (auto rebalanced = rebalance_widget_widths(widgets); !rebalanced)
            return std::unexpected(rebalanced.error());
        return WidgetPosition{.page = page, .row = *arguments.row, .index = index};
    }
    auto rows = page_rows_mut(model);
    if (!rows)
        return std::unexpected(rows.error());
    // Within one page the source row may already be gone. If the first of 3 rows held just this
    // widget, 2 rows are left, so index 2 appends and 3 is refused. A full page can therefore
    // still take the new row when the old one was emptied.
    const std::size_t index = arguments.index.value_or((*rows)->size());
    if ((*rows)->size() >= max_page_rows || index > (*rows)->size())
        return std::unexpected(ApplicationError::invalid_arguments(
            "Destination page capacity or row index is invalid."));
    // The id is made here and goes back in the position, by which with_new_row_item and stage find
    // the row.
    const Uuid row = Uuid::random_v4();
    Json widgets = Json::array({std::move(widget)});
    if (auto rebalanced = rebalance_widget_widths(widgets); !rebalanced)
        return std::unexpected(rebalanced.error());
    Json entry = {{"type", "widgets"},
                  {"row",
                   {{"id", text_of(row)},
                    {"height", static_cast<double>(new_row_height)},
                    {"widgets", std::move(widgets)}}}};
    (*rows)->insert((*rows)->begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    if (auto rebalanced =
            rebalance_row_heights(model, RowInserted{.index = index, .height = new_row_height});
        !rebalanced)
        return std::unexpected(rebalanced.error());
    // The index is 0 because a position counts widgets within the row; the row's own index is not
    // kept.
    return WidgetPosition{.page = page, .row = row, .index = 0};
}

// The page whose published layout lists the target, whatever kind of object it is.
std::expected<Uuid, ApplicationError> page_listing(const Json& workspace, const Uuid& target) {
    auto found = find_published_page_item(workspace, target);
    if (!found)
        return page_configuration_unpublished();
    const Json* id = member(*found->page, "id");
    return decode_uuid(id ? *id : Json());
}

// The before views, with an item for a row the move creates, so the after views can list it.
std::vector<Version> with_new_row_item(const WidgetMove& move) {
    // Works on a copy: move.before must stay as published for the checks in stage and for undo.
    std::vector<Version> before = move.before;
    // The last version is the destination page, or the one page when source and destination are
    // the same. A row that already stands there needs no added item.
    if (widget_row_index(move.before.back().model, move.to.row))
        return before;
    Json& items = before.back().view["items"];
    if (!items.is_array())
        return before;
    items.push_back({{"id", text_of(move.to.row)},
                     {"parent", text_of(move.to.page)},
                     {"kind", "widget_row"},
                     {"name", "Widgets"},
                     {"fraction", static_cast<double>(new_row_height)}});
    return before;
}

// Checks come first, then the edits on copies, then staging. An error at one of the steps returns
// at once and the copies are dropped.
ChangeOutcome move_widget(const Json& workspace, MutationRequest request) {
    auto arguments = application::decode_operation_arguments<application::Record<rc::MoveWidget>>(
        std::move(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    if (auto outside = reject_side_column_item(workspace, arguments->target); !outside)
        return std::unexpected(outside.error());
    if (arguments->row) {
        if (auto outside = reject_side_column_item(workspace, *arguments->row); !outside)
            return std::unexpected(outside.error());
    }
    auto revision = published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    // A revision on the request does not replace the one in the arguments: both must match. With 7
    // published, arguments at 7 and a request at 6 are refused, while a request without a revision
    // passes on the arguments' 7.
    const std::uint64_t admitted = request.expected_revision.value_or(arguments->expected_revision);
    if (arguments->expected_revision != *revision || admitted != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(arguments->expected_revision, *revision));
    if (request.operation != "move")
        return std::unexpected(
            ApplicationError::invalid_arguments("Unknown widget transfer operation."));
    auto source_page = page_listing(workspace, arguments->target);
    if (!source_page)
        return std::unexpected(source_page.error());
    auto source = read_published_version(workspace, *source_page);
    if (!source)
        return std::unexpected(source.error());
    WidgetMove move{.target = arguments->target, .before = {std::move(*source)}};
    // A second version is added only for another page. Listing one page twice would let the widget
    // leave one copy and arrive in the other.
    if (arguments->page != *source_page) {
        auto destination = read_published_version(workspace, arguments->page);
        if (!destination)
            return std::unexpected(destination.error());
        move.before.push_back(std::move(*destination));
    }
    // A plot, an axis, a trace or a row of the page is listed too, but cannot move here.
    auto from = find_widget(move.before[0].model, *source_page, arguments->target);
    if (!from)
        return std::unexpected(ApplicationError::invalid_arguments("The target must be a widget."));
    // Without a destination row the optional is empty and equals no id, so a new row on the same
    // page passes.
    if (arguments->row == from->row)
        return std::unexpected(
            ApplicationError::invalid_arguments("Use layout.reorder_widgets within the same row."));
    move.from = *from;
    // The edits below change this copy, while before keeps the pages for undo.
    move.after = move.before;
    // Taking comes before putting. Within one page, front and back of the list are the same
    // version, so put_widget sees the page without the widget.
    auto widget = take_widget(move.after[0].model, move.from);
    if (!widget)
        return std::unexpected(widget.error());
    auto to = put_widget(move.after.back().model, arguments->page, *arguments, std::move(*widget));
    if (!to)
        return std::unexpected(to.error());
    move.to = *to;
    // Needs move.to, since its row id shows whether the move created a row.
    if (auto refreshed = refresh_published_views(with_new_row_item(move), move.after); !refreshed)
        return std::unexpected(refreshed.error());
    return stage(workspace, move);
}

}  // namespace

// The lists are exchanged whole and keep their page order, so after inverting a move between
// pages, before starts with the page the widget returns to.
WidgetMove WidgetMove::inverse() const {
    return WidgetMove{.target = target, .from = to, .to = from, .before = after, .after = before};
}

// Forward and inverse records share this form, so decode_widget_move reads either.
Json widget_move_to_json(const WidgetMove& move) {
    return application::write_value<application::Record<edits::WidgetTransferEdit>>(
        {.target = move.target,
         .from = position_record(move.from),
         .to = position_record(move.to),
         .before = version_records(move.before),
         .after = version_records(move.after)});
}

std::expected<WidgetMove, ApplicationError> decode_widget_move(Json value) {
    auto record =
        application::read_value<application::Record<edits::WidgetTransferEdit>>(std::move(value));
    if (!record)
        return std::unexpected(ApplicationError::invalid_arguments(record.error()));
    return WidgetMove{.target = record->target,
                      .from = widget_position(record->from),
                      .to = widget_position(record->to),
                      .before = versions_of(record->before),
                      .after = versions_of(record->after)};
}

// Widths are worked out anew from the kinds and earlier widths play no part. Writing starts after
// the last check, so a refused row keeps the widths it had.
std::expected<void, ApplicationError> rebalance_widget_widths(Json& widgets) {
    std::vector<float> widths;
    for (const Json& entry : widgets) {
        const Json* type = member(entry, "type");
        // A missing or non-text type gets 0 and is refused like an unlisted kind.
        const float weight = type && type->is_string() ? kind_weight(type->get<std::string>()) : 0;
        if (weight <= 0.0F)
            return page_configuration_changed();
        widths.push_back(weight);
    }
    normalize_relative_sizes(widths, true, false);
    for (float width : widths) {
        // NaN is not less than the minimum, so it takes the finite test to catch it. A width of
        // exactly 0.1F passes.
        if (!std::isfinite(width) || width < min_widget_width)
            return std::unexpected(
                ApplicationError::invalid_arguments("The move would make a widget too narrow."));
    }
    for (std::size_t i = 0; i < widths.size(); ++i)
        widgets[i]["widget"]["width"] = static_cast<double>(widths[i]);
    return {};
}

application::FeatureDescriptor WidgetTransferFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "widget_transfer";
    feature.description = "Move existing widgets";
    feature.version = 1;
    // The schema comes from the same record that move_widget decodes, so the published arguments
    // and the accepted ones stay in step.
    feature.operations.push_back(structural_operation(
        "move",
        "Move a widget into another widget row or a new row, on the same or another page. "
        "Preserves widget and channel identities, settings and caches. Removes an empty source "
        "row; assistant undo restores both pages and the original row. Use "
        "layout.reorder_widgets within the same row.",
        application::Record<rc::MoveWidget>::schema_type()));
    return feature;
}

application::Outcome WidgetTransferFeature::read(const Json&, Json) const {
    return std::unexpected(
        ApplicationError::invalid_arguments("Inspect layout before moving widgets."));
}

ChangeOutcome WidgetTransferFeature::mutate_publication(const Json& document,
                                                        MutationRequest request) const {
    return move_widget(document, std::move(request));
}

ChangeOutcome WidgetTransferFeature::recover_publication(const Json& document,
                                                         application::RecoveryRecord record) const {
    // The revision must be readable, but its value is not compared with an expected one as in a
    // new move; agreement with the pages is left to stage.
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    // The record already describes the move in the direction to carry out, so it is not inverted
    // here.
    auto move = decode_widget_move(std::move(record.recorded));
    if (!move)
        return std::unexpected(move.error());
    return stage(document, *move);
}

}  // namespace kelvanor::desk::structural
