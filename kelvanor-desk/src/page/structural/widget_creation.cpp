/*
 * Prepares the change that adds one widget to a published page, without writing to the workspace
 * it reads. The request is checked, a position found and the widget constructed by its kind; then
 * insert_widget rebalances the sizes on a copy of the page. The result is recorded as an edit, put
 * through the page import checks and used to refresh the published views. The first error ends the
 * work, and since the edits are made on copies, a refused request leaves nothing to undo.
 */
#include "page/structural/widget_creation.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/structural/channel_choice.hpp"
#include "kelvanor-desk/page/structural/page_configuration_readers.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/page_import_checks.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;
namespace rc = application::records::root_commands;

constexpr float min_fraction = 0.05F;
constexpr float max_fraction = 0.8F;
// Applied to every width in the row after rebalancing, neighbours included, and separate from the
// range check on the requested fraction.
constexpr float min_width = 0.1F;

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

// Where the widget goes: a row index, a widget index there, and whether the row is new.
struct Placement {
    std::size_t row = 0;
    std::size_t widget = 0;
    bool new_row = false;
};

// The meaning of call.index depends on call.row: with a row it is the widget's position inside
// that row, without one it is the position of a new row. Left out, it means the end, so on a page
// of three rows a call with neither gives row 3, widget 0 and new_row true. Upper bounds are not
// checked here but in insert_widget.
std::expected<Placement, ApplicationError> place(const Json& rows, const rc::CreateWidget& call) {
    if (!call.row)
        return Placement{.row = call.index ? static_cast<std::size_t>(*call.index) : rows.size(),
                         .widget = 0,
                         .new_row = true};
    const std::string wanted = call.row->to_string();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json* type = member(rows[i], "type");
        const Json* content = member(rows[i], "row");
        const Json* id = content ? member(*content, "id") : nullptr;
        // Ids are compared as text, and a row of another type is skipped even if its id matches.
        if (type == nullptr || *type != "widgets" || id == nullptr || *id != wanted)
            continue;
        const Json* widgets = member(*content, "widgets");
        if (widgets == nullptr || !widgets->is_array())
            return page_configuration_unpublished();
        return Placement{
            .row = i,
            .widget = call.index ? static_cast<std::size_t>(*call.index) : widgets->size()};
    }
    return invalid("The widget row is not on this page.");
}

std::expected<application::records::plot::PersistedTelemetryPlotChannel, ApplicationError>
resolve_trace(const ChannelChoice& choice, const LibraryScripts& library) {
    auto channel = resolve_channel_choice(choice, library);
    if (!channel)
        return std::unexpected(channel.error());
    return plot_channel_binding(std::move(*channel), 0.0);
}

// Scripts can be named in two places, nested in the settings or chosen directly as a channel, and
// either one makes the creation depend on the library.
bool names_library_script(const rc::CreateWidget& call) {
    return contains_script_reference(call.settings) ||
           std::any_of(call.channels.begin(), call.channels.end(), is_script_choice);
}

std::expected<Json, ApplicationError> build_widget(const rc::CreateWidget& call,
                                                   const LibraryScripts& library) {
    WidgetChannels channels;
    for (const ChannelChoice& choice : call.channels) {
        auto trace = resolve_trace(choice, library);
        if (!trace)
            return std::unexpected(trace.error());
        channels.push_back(std::move(*trace));
    }
    const auto& kinds = widget_kinds();
    const WidgetKindDescriptor* kind = find_widget_kind(kinds, call.kind);
    if (kind == nullptr)
        return invalid("Unknown widget kind. Inspect widgets.kinds.");
    auto widget = kind->construct(call.settings, std::move(channels), library);
    if (!widget)
        return std::unexpected(widget.error());
    using SavedWidget = application::records::workspace_document::PersistedTelemetryWidget;
    // The decoding is only a test that the result can be read back as a saved widget; the decoded
    // value is dropped and the JSON returned. It works on a copy because the JSON is still needed.
    if (auto decoded =
            application::read_value<application::AdjacentEnum<SavedWidget>>(Json(*widget));
        !decoded)
        return invalid(decoded.error());
    return widget;
}

// The elements of a JSON array; none for anything else.
std::span<const Json> elements(const Json& list) {
    // The span points into the list without copying, so it must be used before the array changes.
    if (!list.is_array())
        return {};
    const auto& array = list.get_ref<const Json::array_t&>();
    return {array.data(), array.size()};
}

bool below(const std::vector<float>& sizes, float minimum) {
    // NaN compares false with any minimum, so the size test alone would let it pass.
    return std::any_of(sizes.begin(), sizes.end(),
                       [minimum](float size) { return !std::isfinite(size) || size < minimum; });
}

// The widget placed and the page's heights and the row's widths rebalanced; `widget` becomes
// the placed widget with its width.
std::expected<void, ApplicationError> insert_widget(Json& model, const Placement& at, Json widget,
                                                    float fraction) {
    // On an error the model may already hold a new empty row, so callers must pass a copy they can
    // drop.
    Json& rows = model["rows"];
    // A row of no height, a negative or infinite one, or one that is not a number is refused.
    auto heights = collect_valid_row_heights(elements(rows));
    if (!heights)
        return std::unexpected(heights.error());
    std::vector<float> widths;
    if (at.new_row) {
        if (rows.size() >= max_page_rows || at.row > rows.size())
            return invalid("No room for another row at this position.");
        insert_relative_size(*heights, fraction, at.row, false, true);
        // The height of 0.0 is a placeholder that the height collection would refuse. That is why
        // the heights were collected before this row went in; the last loop writes the real one.
        Json row = {
            {"type", "widgets"},
            {"row",
             {{"id", Uuid::random_v4().to_string()}, {"height", 0.0}, {"widgets", Json::array()}}}};
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at.row), std::move(row));
    }
    // Looked up without operator[] first, because on a mutable JSON object that operator would
    // create a missing key instead of reporting it.
    const Json* content = member(rows[at.row], "row");
    const Json* listed = content ? member(*content, "widgets") : nullptr;
    if (listed == nullptr || !listed->is_array())
        return std::unexpected(page_configuration_changed_error());
    Json* widgets = &rows[at.row]["row"]["widgets"];
    auto current = collect_widget_widths(elements(*widgets));
    if (!current)
        return std::unexpected(current.error());
    if (current->size() >= max_widgets_in_row || at.widget > current->size())
        return invalid("The widget row is full or the insertion index is outside it.");
    insert_relative_size(*current, fraction, at.widget, true, false);
    // All heights are tested, even when no row was added, so a row that is already too low also
    // refuses a widget placed elsewhere on the page.
    if (below(*current, min_width) || below(*heights, min_row_height))
        return invalid(
            "This change would shrink another item below its minimum size. Resize the layout or "
            "use a new row/page.");
    widgets->insert(widgets->begin() + static_cast<std::ptrdiff_t>(at.widget), std::move(widget));
    // Making room changes the neighbours too, so every width is written back and not just the new
    // one. Sizes pass through float: a width of 0.2 is stored as about 0.200000003.
    for (std::size_t i = 0; i < current->size(); ++i)
        (*widgets)[i]["widget"]["width"] = static_cast<double>((*current)[i]);
    for (std::size_t i = 0; i < heights->size(); ++i)
        rows[i]["row"]["height"] = static_cast<double>((*heights)[i]);
    return {};
}

// The page the new widget leaves must be one the saved page import admits, as a loaded page
// must: at most 128 layout objects, rows and side column together, among its checks.
std::expected<void, ApplicationError> check_importable(const Json& model) {
    auto decoded = decode_persisted_telemetry_page(model);
    if (!decoded)
        return std::unexpected(decoded.error());
    // The checks run on the page as decoded and encoded again, so they judge its saved form and
    // not the JSON as edited.
    auto normal = persisted_page_to_json(*decoded);
    if (!normal)
        return std::unexpected(normal.error());
    return check_page_structure(*normal);
}

}  // namespace

// Looks for a string under the key "script" at any depth. {"a": [{"script": "x"}]} counts,
// {"script": 5} does not, and a script member that is itself an object is searched further.
bool contains_script_reference(const Json& value) {
    if (value.is_array())
        return std::any_of(value.begin(), value.end(), contains_script_reference);
    if (!value.is_object())
        return false;
    if (const Json* script = member(value, "script"); script && script->is_string())
        return true;
    return std::any_of(value.begin(), value.end(), contains_script_reference);
}

std::expected<WidgetChange, ApplicationError> prepare_widget_creation(
    const Json& workspace, const LibraryScripts& library,
    const application::MutationRequest& request) {
    auto revision = published_workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    auto call = application::decode_operation_arguments<application::Record<rc::CreateWidget>>(
        Json(request.arguments));
    if (!call)
        return std::unexpected(call.error());
    if (call->row) {
        if (auto outside = reject_side_column_item(workspace, *call->row); !outside)
            return std::unexpected(outside.error());
    }
    // The revisions must be equal: a request expecting 7 is refused at 8, as its row and index may
    // no longer mean the same place.
    if (call->expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, *revision));
    if (!std::isfinite(call->fraction) || call->fraction < min_fraction ||
        call->fraction > max_fraction)
        return invalid("Fraction must be between 0.05 and 0.8.");
    auto page = read_published_version(workspace, call->page);
    if (!page)
        return std::unexpected(page.error());
    Version after = *page;
    // Only the copy gets an empty row list; the version kept as before stays as it was read.
    if (!after.model.contains("rows") || !after.model["rows"].is_array())
        after.model["rows"] = Json::array();
    auto at = place(after.model["rows"], *call);
    if (!at)
        return std::unexpected(at.error());
    // A script named anywhere needs the published library before any channel is resolved.
    if (names_library_script(*call) && !library)
        return page_configuration_unpublished();
    auto widget = build_widget(*call, library);
    if (!widget)
        return std::unexpected(widget.error());
    // Read now because the widget is moved into the page below.
    auto id = decode_uuid((*widget)["widget"]["id"]);
    if (!id)
        return std::unexpected(id.error());
    WidgetChange change{.widget = *id, .before = {*page}, .after = {std::move(after)}};
    // The library is attached only when the request names a script, so other creations carry no
    // dependence on it.
    if (names_library_script(*call))
        change.library = library;
    if (auto inserted =
            insert_widget(change.after[0].model, *at, std::move(*widget), call->fraction);
        !inserted)
        return std::unexpected(inserted.error());
    // The position is held as indexes, not pointers, so it still holds after the model was moved
    // into the change and gained an item.
    auto recorded = record_widget_edit(
        change.before[0], change.after[0].model,
        {.row_index = at->row, .index = at->widget, .insert = true, .row_transition = at->new_row});
    if (!recorded)
        return std::unexpected(recorded.error());
    change.edit = std::move(recorded->edit);
    change.after[0].model = std::move(recorded->model);
    // Comes after the recorded model has replaced the edited one, so the page tested is the page
    // returned.
    if (auto imported = check_importable(change.after[0].model); !imported)
        return std::unexpected(imported.error());
    // The view work below gets its own copy, so change.before keeps the page as it was read.
    std::vector<Version> before_items = change.before;
    publish_placed_widget(before_items[0].view, change.after[0].model, at->row, at->widget,
                          at->new_row);
    if (auto refreshed = refresh_published_views(before_items, change.after); !refreshed)
        return std::unexpected(refreshed.error());
    return change;
}

}  // namespace kelvanor::desk::structural
