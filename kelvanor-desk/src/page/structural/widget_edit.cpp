/*
 * Records the insertion or removal of one widget as a small edit and replays it in either
 * direction. record_widget_edit takes positions, sizes and expansion from the page before and
 * after, then runs apply_widget_edit itself, so the recorded result hash belongs to the page a
 * replay produces. replayed_page_version checks the current page against the edit, applies it,
 * checks the result and rebuilds the published view. Undo runs the same path on inverse(), so
 * apply_widget_edit serves both directions from one set of fields.
 */
#include "kelvanor-desk/page/structural/widget_edit.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

namespace kinds = application::kinds;
using application::field;

using SavedWidget =
    application::AdjacentEnum<application::records::workspace_document::PersistedTelemetryWidget>;

// The recorded widget is read by the saved widget's rules, where its key stands in the record,
// and kept as the JSON that record writes, which is how the edit puts it into a page.
struct SavedWidgetForm {
    using Value = Json;
    // The value goes through the typed widget and back, so out holds what the typed form writes
    // rather than the input as it came. A refused widget leaves out unassigned.
    static application::ReadResult read(Json& value, Value& out,
                                        const application::ReadContext& context) {
        SavedWidget::Value widget{};
        if (auto read = SavedWidget::read(value, widget, context); !read)
            return read;
        out = SavedWidget::write(widget);
        return {};
    }
    static Json write(const Value& value) { return value; }
    static application::SchemaType schema_type() { return SavedWidget::schema_type(); }
};

// Compared with the row count before insertion: a page of 9 rows may grow to 10, and a page of 10
// is refused.
constexpr std::size_t max_rows_before_new_row = 9;
constexpr std::size_t max_widgets_before_insert = max_widgets_in_row - 1;

// The record as it is written and read: positions as unsigned 64-bit numbers.
struct EditRecord {
    Uuid page{};
    Uuid row{};
    std::uint64_t row_index = 0;
    std::uint64_t index = 0;
    Json widget;  // the saved widget as its record writes it
    bool insert = true;
    bool row_transition = false;
    std::string before_hash;
    std::string after_hash;
    // Heights hold one entry for each row of the page, widths one for each widget of the edited
    // row, both in page order.
    std::vector<float> before_heights;
    std::vector<float> after_heights;
    std::vector<float> before_widths;
    std::vector<float> after_widths;
    // Empty when the view expands nothing. Kept beside the hashes because those cover the page
    // model and not its view.
    std::optional<Uuid> before_expanded;
    std::optional<Uuid> after_expanded;

    // Built once, on first use. A new field also needs its place in to_record and
    // decode_widget_edit, or its value is lost between the two types.
    static const application::RecordSpec<EditRecord>& spec() {
        using Sizes = kinds::List<kinds::F32>;
        static const auto spec = application::declare_record<EditRecord>(
            {.name = "Edit",
             .identity = "kelvanor_desk::widgets::Edit",
             .unknown_keys = application::UnknownKeys::skip},
            {field<&EditRecord::page, kinds::UuidText>("page"),
             field<&EditRecord::row, kinds::UuidText>("row"),
             field<&EditRecord::row_index, kinds::Usize>("row_index"),
             field<&EditRecord::index, kinds::Usize>("index"),
             field<&EditRecord::widget, SavedWidgetForm>("widget"),
             field<&EditRecord::insert, kinds::Bool>("insert"),
             field<&EditRecord::row_transition, kinds::Bool>("row_transition"),
             field<&EditRecord::before_hash, kinds::Text>("before_hash"),
             field<&EditRecord::after_hash, kinds::Text>("after_hash"),
             field<&EditRecord::before_heights, Sizes>("before_heights"),
             field<&EditRecord::after_heights, Sizes>("after_heights"),
             field<&EditRecord::before_widths, Sizes>("before_widths"),
             field<&EditRecord::after_widths, Sizes>("after_widths"),
             field<&EditRecord::before_expanded, kinds::Optional<kinds::UuidText>>(
                 "before_expanded"),
             field<&EditRecord::after_expanded, kinds::Optional<kinds::UuidText>>(
                 "after_expanded")});
        return spec;
    }
};

// The values are matched by position, so their order must follow the fields of EditRecord.
// Swapping two neighbours of one type, such as the hashes, would still compile.
EditRecord to_record(const WidgetEdit& edit) {
    return {edit.page,           edit.row,
            edit.row_index,      edit.index,
            edit.widget,         edit.insert,
            edit.row_transition, edit.before_hash,
            edit.after_hash,     edit.before_heights,
            edit.after_heights,  edit.before_widths,
            edit.after_widths,   edit.before_expanded,
            edit.after_expanded};
}

// The row at `index` when it is the edit's widget row; its widget list.
Json* edited_row_widgets(Json& rows, const WidgetEdit& edit) {
    // Index, type and id must all agree, so another row that now stands at the recorded index
    // gives null instead of being edited.
    if (edit.row_index >= rows.size())
        return nullptr;
    Json& row = rows[edit.row_index];
    const Json* type = member(row, "type");
    const Json* content = member(row, "row");
    const Json* id = content ? member(*content, "id") : nullptr;
    const Json* widgets = content ? member(*content, "widgets") : nullptr;
    if (type == nullptr || *type != "widgets" || id == nullptr || *id != edit.row.to_string() ||
        widgets == nullptr || !widgets->is_array())
        return nullptr;
    // Indexing a non-const Json creates missing keys, so this waits until the const lookups have
    // found them. The pointer goes stale once rows gains or loses an element.
    return &row["row"]["widgets"];
}

// Compares ids alone, so changed settings do not matter here. An id missing on either side counts
// as no match.
bool holds_widget(const Json& entry, const Json& widget) {
    const Json* inner = member(entry, "widget");
    const Json* id = inner ? member(*inner, "id") : nullptr;
    const Json* wanted_inner = member(widget, "widget");
    const Json* wanted = wanted_inner ? member(*wanted_inner, "id") : nullptr;
    return id && wanted && id->is_string() && *id == *wanted;
}

// A page without a rows array reads as one with no rows. The empty array is static because a
// reference to it is returned.
const Json& rows_of(const Json& model) {
    static const Json none = Json::array();
    const Json* rows = member(model, "rows");
    return rows && rows->is_array() ? *rows : none;
}

// Reads entry[holder][key] from each entry, such as row.height or widget.width. One missing or
// non-numeric size fails the whole list, so a result has exactly as many sizes as there are
// entries.
std::expected<std::vector<float>, ApplicationError> sizes_of(const Json& entries,
                                                             std::string_view holder,
                                                             std::string_view key) {
    std::vector<float> sizes;
    for (const Json& entry : entries) {
        const Json* content = member(entry, holder);
        const Json* size = content ? member(*content, key) : nullptr;
        if (size == nullptr || !size->is_number())
            return page_configuration_changed();
        sizes.push_back(static_cast<float>(size->get<double>()));
    }
    return sizes;
}

// The widget list of the row at `index`, or null when there is no widget row there.
const Json* row_widgets_at(const Json& model, std::size_t index) {
    const Json& rows = rows_of(model);
    if (index >= rows.size())
        return nullptr;
    const Json* content = member(rows[index], "row");
    const Json* widgets = content ? member(*content, "widgets") : nullptr;
    return widgets && widgets->is_array() ? widgets : nullptr;
}

std::expected<std::vector<float>, ApplicationError> widths_at(const Json& model,
                                                              std::size_t index) {
    const Json* widgets = row_widgets_at(model, index);
    if (widgets == nullptr)
        return page_configuration_changed();
    return sizes_of(*widgets, "widget", "width");
}

std::expected<std::optional<Uuid>, ApplicationError> expanded_of(const Json& view) {
    const Json* expanded = member(view, "expanded");
    return decode_optional_uuid(expanded ? *expanded : Json());
}

}  // namespace

// The after page supplies the new sizes and, for an insertion, the widget, but it is not what
// comes back: the returned model is before.model with the finished edit applied.
std::expected<RecordedWidgetEdit, ApplicationError> record_widget_edit(
    const Version& before, const Json& after, const WidgetPlacement& placement) {
    WidgetEdit edit{.row_index = placement.row_index,
                    .index = placement.index,
                    .insert = placement.insert,
                    .row_transition = placement.row_transition};
    auto page = decode_uuid(member(before.model, "id") ? before.model["id"] : Json());
    if (!page)
        return std::unexpected(page.error());
    edit.page = *page;
    // The widget and its row as the side that holds them shows them.
    const Json& holder = placement.insert ? after : before.model;
    const Json* widgets = row_widgets_at(holder, placement.row_index);
    if (widgets == nullptr || placement.index >= widgets->size())
        return page_configuration_changed();
    edit.widget = (*widgets)[placement.index];
    auto row = decode_uuid(rows_of(holder)[placement.row_index]["row"].value("id", Json()));
    if (!row)
        return std::unexpected(row.error());
    edit.row = *row;
    // Heights are taken for the whole page, not just the edited row, because apply_widget_edit
    // writes the height of every row.
    auto before_heights = sizes_of(rows_of(before.model), "row", "height");
    auto after_heights = sizes_of(rows_of(after), "row", "height");
    if (!before_heights || !after_heights)
        return page_configuration_changed();
    edit.before_heights = std::move(*before_heights);
    edit.after_heights = std::move(*after_heights);
    const bool new_row = placement.insert && placement.row_transition;
    const bool row_gone = !placement.insert && placement.row_transition;
    // A row the edit creates has no widths before, and a row it removes has none after, so that
    // list stays empty. Adding a third widget to a standing row records 2 widths before and 3
    // after.
    if (!new_row) {
        auto widths = widths_at(before.model, placement.row_index);
        if (!widths)
            return std::unexpected(widths.error());
        edit.before_widths = std::move(*widths);
    }
    if (!row_gone) {
        auto widths = widths_at(after, placement.row_index);
        if (!widths)
            return std::unexpected(widths.error());
        edit.after_widths = std::move(*widths);
    }
    auto expanded = expanded_of(before.view);
    if (!expanded)
        return std::unexpected(expanded.error());
    edit.before_expanded = *expanded;
    edit.after_expanded = *expanded;
    auto widget_id = decode_uuid(
        member(edit.widget, "widget") ? edit.widget["widget"].value("id", Json()) : Json());
    if (!widget_id)
        return std::unexpected(widget_id.error());
    // Removing the expanded widget, or the expanded row along with its last widget, would leave
    // the view naming an item that is gone. In other cases the expansion carries over.
    if (!placement.insert && *expanded &&
        (**expanded == *widget_id || (row_gone && **expanded == edit.row)))
        edit.after_expanded = std::nullopt;
    auto before_hash = page_configuration_hash(before.model);
    if (!before_hash)
        return std::unexpected(before_hash.error());
    edit.before_hash = std::move(*before_hash);
    // The sizes must be complete by now, since applying the edit checks their counts. It does not
    // read the hashes, so after_hash can be filled from the result.
    auto model = apply_widget_edit(before.model, edit);
    if (!model)
        return std::unexpected(model.error());
    auto after_hash = page_configuration_hash(*model);
    if (!after_hash)
        return std::unexpected(after_hash.error());
    edit.after_hash = std::move(*after_hash);
    return RecordedWidgetEdit{.edit = std::move(edit), .model = std::move(*model)};
}

Json WidgetEdit::serialize() const {
    return application::write_value<application::Record<EditRecord>>(to_record(*this));
}

// Page, row, indexes, widget and row_transition stay as they are. An insertion at index 2 of row 1
// is undone by removing index 2 of row 1, and inverting twice gives the first edit back.
WidgetEdit WidgetEdit::inverse() const {
    WidgetEdit undone = *this;
    undone.insert = !insert;
    std::swap(undone.before_hash, undone.after_hash);
    std::swap(undone.before_heights, undone.after_heights);
    std::swap(undone.before_widths, undone.after_widths);
    std::swap(undone.before_expanded, undone.after_expanded);
    return undone;
}

// Checks the record against its declared fields; whether its positions, sizes and hashes fit a
// page is decided when it is applied and replayed.
std::expected<WidgetEdit, ApplicationError> decode_widget_edit(Json value) {
    auto record = application::read_value<application::Record<EditRecord>>(std::move(value));
    if (!record)
        return std::unexpected(ApplicationError::invalid_arguments(record.error()));
    return WidgetEdit{.page = record->page,
                      .row = record->row,
                      .row_index = static_cast<std::size_t>(record->row_index),
                      .index = static_cast<std::size_t>(record->index),
                      .widget = std::move(record->widget),
                      .insert = record->insert,
                      .row_transition = record->row_transition,
                      .before_hash = std::move(record->before_hash),
                      .after_hash = std::move(record->after_hash),
                      .before_heights = std::move(record->before_heights),
                      .after_heights = std::move(record->after_heights),
                      .before_widths = std::move(record->before_widths),
                      .after_widths = std::move(record->after_widths),
                      .before_expanded = record->before_expanded,
                      .after_expanded = record->after_expanded};
}

// Works on its own copy, so a refusal halfway leaves the caller's page as it was. The order
// matters: a new row is added before its widget, widths are written once the widget is in or out,
// an emptied row is dropped, and heights come last, against the final row count.
std::expected<Json, ApplicationError> apply_widget_edit(Json model, const WidgetEdit& edit) {
    if (!model.is_object())
        return page_configuration_unpublished();
    if (!model.contains("rows"))
        model["rows"] = Json::array();
    Json& rows = model["rows"];
    if (!rows.is_array())
        return page_configuration_unpublished();
    if (edit.insert && edit.row_transition) {
        // An index equal to the row count appends: with 3 rows, 0 to 3 are accepted.
        if (rows.size() < edit.row_index || rows.size() > max_rows_before_new_row)
            return page_configuration_changed();
        // The height is provisional and is replaced from after_heights below. Using the recorded
        // id lets a redone insertion bring back the same row.
        Json row = {
            {"type", "widgets"},
            {"row", {{"id", edit.row.to_string()}, {"height", 1.0}, {"widgets", Json::array()}}}};
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(edit.row_index), std::move(row));
    }
    // Looked up after the row insertion, which creates the list for a new row and may move the
    // other rows in memory.
    Json* widgets = edited_row_widgets(rows, edit);
    if (widgets == nullptr)
        return page_configuration_changed();
    if (edit.insert) {
        if (widgets->size() > max_widgets_before_insert || edit.index > widgets->size())
            return page_configuration_changed();
        widgets->insert(widgets->begin() + static_cast<std::ptrdiff_t>(edit.index), edit.widget);
    } else {
        // The id check keeps a removal from taking a neighbour when the widgets no longer stand
        // where the edit recorded them.
        if (edit.index >= widgets->size() || !holds_widget((*widgets)[edit.index], edit.widget))
            return page_configuration_changed();
        widgets->erase(widgets->begin() + static_cast<std::ptrdiff_t>(edit.index));
    }
    // after_widths describes the row with the widget already in or out. When the last widget
    // leaves, both counts are 0 and the loop does nothing.
    if (widgets->size() != edit.after_widths.size())
        return page_configuration_changed();
    for (std::size_t i = 0; i < widgets->size(); ++i) {
        if (!(*widgets)[i].is_object() || !(*widgets)[i].contains("widget") ||
            !(*widgets)[i]["widget"].is_object())
            return page_configuration_changed();
        (*widgets)[i]["widget"]["width"] = static_cast<double>(edit.after_widths[i]);
    }
    // Comes after the widths because widgets points into the row being erased. A row that still
    // holds widgets is refused, as they would be lost with it.
    if (!edit.insert && edit.row_transition) {
        if (!widgets->empty())
            return page_configuration_changed();
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(edit.row_index));
    }
    if (rows.size() != edit.after_heights.size())
        return page_configuration_changed();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].is_object() || !rows[i].contains("row") || !rows[i]["row"].is_object())
            return page_configuration_changed();
        rows[i]["row"]["height"] = static_cast<double>(edit.after_heights[i]);
    }
    // The page passes through its typed record: a result that does not decode is refused, and the
    // returned JSON is what that record writes.
    auto record = decode_persisted_telemetry_page(model);
    if (!record)
        return std::unexpected(record.error());
    return persisted_page_to_json(*record);
}

std::expected<Version, ApplicationError> replayed_page_version(const Version& current,
                                                               const WidgetEdit& edit) {
    auto hash = page_configuration_hash(current.model);
    if (!hash)
        return std::unexpected(hash.error());
    if (*hash != edit.before_hash)
        return page_configuration_changed();
    // The model hash does not cover the view, so the expanded item needs its own comparison.
    auto expanded = expanded_of(current.view);
    if (!expanded)
        return std::unexpected(expanded.error());
    if (*expanded != edit.before_expanded)
        return page_configuration_changed();
    auto model = apply_widget_edit(current.model, edit);
    if (!model)
        return std::unexpected(model.error());
    auto after_hash = page_configuration_hash(*model);
    if (!after_hash)
        return std::unexpected(after_hash.error());
    if (*after_hash != edit.after_hash)
        return page_configuration_changed();
    // The new widget's item goes into a copy of the before view, from which the refresh can list
    // it; current stays unchanged. This has to happen before *model is moved into after. A removal
    // adds no item.
    std::vector<Version> before_items = {current};
    if (edit.insert)
        publish_placed_widget(before_items[0].view, *model, edit.row_index, edit.index,
                              edit.row_transition);
    std::vector<Version> after = {Version{.model = std::move(*model), .view = current.view}};
    if (auto refreshed = refresh_published_views(before_items, after); !refreshed)
        return std::unexpected(refreshed.error());
    // Written after the refresh, so the recorded expansion is what the returned view ends with.
    after[0].view["expanded"] =
        edit.after_expanded ? Json(edit.after_expanded->to_string()) : Json(nullptr);
    return std::move(after[0]);
}

// The widget must already stand in model at row and widget, as both indexes are used unchecked.
// Its items go to the end of the list, whatever its place in the row: first the row's, if new,
// then the widget's with that row as parent.
void publish_placed_widget(Json& view, const Json& model, std::size_t row, std::size_t widget,
                           bool new_row) {
    const Json& placed_row = model["rows"][row];
    const std::string page = model.value("id", "");
    const std::string row_id = placed_row["row"].value("id", "");
    if (!view.contains("items") || !view["items"].is_array())
        view["items"] = Json::array();
    if (new_row)
        view["items"].push_back({{"id", row_id},
                                 {"parent", page},
                                 {"kind", "widget_row"},
                                 {"name", "Widgets"},
                                 {"fraction", placed_row["row"]["height"]}});
    const Json& placed = placed_row["row"]["widgets"][widget];
    view["items"].push_back({{"id", placed["widget"]["id"]},
                             {"parent", row_id},
                             {"kind", placed["type"]},
                             {"name", placed["widget"].value("name", "Events")},
                             {"fraction", placed["widget"]["width"]}});
}

}  // namespace kelvanor::desk::structural
