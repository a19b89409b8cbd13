/*
 * Reads and edits a page model held as JSON: it encodes, hashes and decodes the model, changes its
 * rows and flattens its layout into a list of objects. The row edits reach the list through
 * page_rows_mut, copy the heights into a vector, adjust them there and write them back, so the
 * model's heights change only after the last check. The layout functions share objects_of_rows,
 * which lists each row ahead of what it contains, with the id of its parent. A model whose shape
 * does not fit is generally answered with the page-changed conflict.
 */
#include "kelvanor-desk/page/structural/page_model_edits.hpp"

#include <cmath>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "page/structural/json_member.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::structural {

namespace {

using application::ErrorCode;
using PageRecord = application::Record<PersistedTelemetryPage>;

// Follows two nested keys and narrows the number to float, the precision in which sizes are
// computed here. A missing step or a value that is not a number counts as a changed page, not as
// zero.
std::expected<float, ApplicationError> number_at(const Json& object, std::string_view outer,
                                                 std::string_view key) {
    const Json* inner = member(object, outer);
    const Json* value = inner ? member(*inner, key) : nullptr;
    if (value == nullptr || !value->is_number())
        return page_configuration_changed();
    return static_cast<float>(value->get<double>());
}

// One row without a numeric height fails the whole read, so on success entry i belongs to row i.
std::expected<std::vector<float>, ApplicationError> row_heights(const Json& rows) {
    std::vector<float> heights;
    for (const auto& row : rows) {
        auto height = number_at(row, "row", "height");
        if (!height)
            return std::unexpected(height.error());
        heights.push_back(*height);
    }
    return heights;
}

// `heights` must not be longer than `rows`: indexing past the end of a mutable JSON array extends
// it with new entries instead of failing.
void write_heights(Json& rows, const std::vector<float>& heights) {
    for (std::size_t i = 0; i < heights.size(); ++i)
        rows[i]["row"]["height"] = static_cast<double>(heights[i]);
}

bool has_widget_row(const Json& rows) {
    for (const auto& row : rows) {
        if (const Json* type = member(row, "type"); type && *type == "widgets")
            return true;
    }
    return false;
}

// Appends the row first and then its content, so a parent precedes its children. The size is the
// height for a row, the width for a widget and 0 for axes and channels. A plot row with one axis
// and two channels gives four objects, whose parents are the page, the row, the axis and the axis.
std::expected<void, ApplicationError> add_row_objects(const Json& row, const Uuid& page,
                                                      std::vector<LayoutObject>& objects) {
    const Json* content = member(row, "row");
    if (content == nullptr)
        return page_configuration_changed();
    // Indexing a const JSON object with an absent key is undefined behaviour, hence the contains
    // test. A missing id is handed on as null, which leaves the verdict to decode_uuid.
    auto id = decode_uuid(content->contains("id") ? (*content)["id"] : Json());
    if (!id)
        return std::unexpected(id.error());
    auto height = number_at(row, "row", "height");
    if (!height)
        return std::unexpected(height.error());
    objects.push_back({*id, page, *height});
    const Json* type = member(row, "type");
    if (type && *type == "widgets") {
        const Json* widgets = member(*content, "widgets");
        if (widgets == nullptr || !widgets->is_array())
            return page_configuration_changed();
        for (const auto& entry : *widgets) {
            const Json* widget = member(entry, "widget");
            auto widget_id =
                decode_uuid(widget && widget->contains("id") ? (*widget)["id"] : Json());
            if (!widget_id)
                return std::unexpected(widget_id.error());
            auto width = number_at(entry, "widget", "width");
            if (!width)
                return std::unexpected(width.error());
            objects.push_back({*widget_id, *id, *width});
        }
        return {};
    }
    // Every row not typed "widgets" is read as a plot row and must have axes. Unlike in
    // check_plot_row, each axis must have a channel list too, even if it is empty.
    const Json* axes = member(*content, "axes");
    if (axes == nullptr || !axes->is_array())
        return page_configuration_changed();
    for (const auto& axis : *axes) {
        auto axis_id = decode_uuid(axis.is_object() && axis.contains("id") ? axis["id"] : Json());
        if (!axis_id)
            return std::unexpected(axis_id.error());
        objects.push_back({*axis_id, *id, 0.0F});
        const Json* channels = member(axis, "channels");
        if (channels == nullptr || !channels->is_array())
            return page_configuration_changed();
        for (const auto& channel : *channels) {
            auto channel_id =
                decode_uuid(channel.is_object() && channel.contains("id") ? channel["id"] : Json());
            if (!channel_id)
                return std::unexpected(channel_id.error());
            objects.push_back({*channel_id, *axis_id, 0.0F});
        }
    }
    return {};
}

std::expected<Uuid, ApplicationError> model_id(const Json& model) {
    return decode_uuid(model.is_object() && model.contains("id") ? model["id"] : Json());
}

std::expected<std::vector<LayoutObject>, ApplicationError> objects_of_rows(
    const Json& model, const Json* rows, bool untagged_are_widget_rows) {
    // The page's id is decoded before the rows are looked at, so a bad id is an error even for a
    // model without rows.
    auto page = model_id(model);
    if (!page)
        return std::unexpected(page.error());
    std::vector<LayoutObject> objects;
    if (rows == nullptr)
        return objects;
    if (!rows->is_array())
        return page_configuration_changed();
    for (const auto& row : *rows) {
        const bool untagged = untagged_are_widget_rows && row.is_object() && !row.contains("type");
        // A bare row from the side column is wrapped to look like a tagged one, so add_row_objects
        // needs to know just one shape. The wrapper is a local that lives through the call below.
        const Json tagged = untagged ? Json{{"type", "widgets"}, {"row", row}} : Json();
        if (auto added = add_row_objects(untagged ? tagged : row, *page, objects); !added)
            return std::unexpected(added.error());
    }
    // The limit applies to the list built by this call. Page rows and side column are measured
    // separately here, whereas check_page_structure counts them together.
    if (objects.size() > max_layout_objects)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, too_many_objects_text));
    return objects;
}

}  // namespace

ApplicationError page_configuration_changed_error() {
    return ApplicationError::make(ErrorCode::conflict, page_changed_text);
}

ApplicationError page_configuration_unpublished_error() {
    return ApplicationError::make(ErrorCode::unavailable, unpublished_text);
}

// Hashes the encoded text, so equal hashes stand for the same encoding. A model over the byte
// limit gives the encoder's error and no hash.
std::expected<std::string, ApplicationError> page_configuration_hash(const Json& model) {
    auto text = application::encode_result_within_limit(model, page_model_byte_limit);
    if (!text)
        return std::unexpected(text.error());
    return telemetry::to_hex(telemetry::sha256(*text));
}

// Writes the record out as text and parses it again, so the result has the form a reader of the
// saved text would get. The byte limit is enforced on the way.
std::expected<Json, ApplicationError> persisted_page_to_json(const PersistedTelemetryPage& page) {
    auto text = application::encode_result_within_limit(application::write_value<PageRecord>(page),
                                                        page_model_byte_limit);
    if (!text)
        return std::unexpected(text.error());
    auto parsed = telemetry::json::read_json(*text);
    if (!parsed)
        return std::unexpected(ApplicationError::invalid_arguments(parsed.error().message));
    return std::move(*parsed);
}

std::expected<PersistedTelemetryPage, ApplicationError> decode_persisted_telemetry_page(
    const Json& model) {
    return application::decode_operation_arguments<PageRecord>(Json(model));
}

std::expected<Uuid, ApplicationError> decode_uuid(const Json& value) {
    return application::decode_operation_arguments<application::kinds::UuidText>(Json(value));
}

// Null is a valid answer meaning no id, so callers have two things to test: the outer result for
// an error and the inner optional for presence.
std::expected<std::optional<Uuid>, ApplicationError> decode_optional_uuid(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    return decode_uuid(value);
}

// The pointer leads into `model` itself, so edits through it change the model, and it is valid
// only while that member stays in place. A missing list is created empty, which means the call can
// alter the model.
std::expected<Json*, ApplicationError> page_rows_mut(Json& model) {
    if (!model.is_object())
        return page_configuration_changed();
    if (!model.contains("rows"))
        model["rows"] = Json::array();
    Json& rows = model["rows"];
    if (!rows.is_array())
        return page_configuration_changed();
    return &rows;
}

std::expected<Json, ApplicationError> remove_page_row(Json& model, std::size_t index) {
    auto rows = page_rows_mut(model);
    if (!rows)
        return std::unexpected(rows.error());
    if (index >= (*rows)->size())
        return page_configuration_changed();
    // Heights are read while the row is still present, because `index` refers to the list before
    // the removal. All checks that can fail come before the erase, so an error leaves the rows as
    // they were.
    auto heights = row_heights(**rows);
    if (!heights)
        return std::unexpected(heights.error());
    Json removed = (**rows)[index];
    (*rows)->erase(index);
    remove_relative_size(*heights, index);
    write_heights(**rows, *heights);
    return removed;
}

// Runs after the row has been put in or taken out of the model, and fits the heights to the new
// list.
std::expected<void, ApplicationError> rebalance_row_heights(Json& model,
                                                            const RowHeightChange& change) {
    auto rows = page_rows_mut(model);
    if (!rows)
        return std::unexpected(rows.error());
    auto heights = row_heights(**rows);
    if (!heights)
        return std::unexpected(heights.error());
    const bool keep = has_widget_row(**rows);
    if (std::holds_alternative<RowRemoved>(change)) {
        normalize_relative_sizes(*heights, false, keep);
    } else {
        const auto& inserted = std::get<RowInserted>(change);
        if (inserted.index >= heights->size())
            return page_configuration_changed();
        // The inserted row is already in the model, so its height was read along with the others.
        // It is taken out first so that insert_relative_size receives just the earlier rows:
        // heights a, x, b with index 1 become a, b, and the requested height then goes in at 1.
        heights->erase(heights->begin() + static_cast<std::ptrdiff_t>(inserted.index));
        insert_relative_size(*heights, inserted.height, inserted.index, false, keep);
    }
    // All heights are tested before any is written, so a refusal keeps the old ones. The finite
    // test is needed because NaN is not below the minimum by comparison.
    for (float height : *heights) {
        if (!std::isfinite(height) || height < min_row_height)
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, row_too_small_text));
    }
    write_heights(**rows, *heights);
    return {};
}

std::expected<std::vector<LayoutObject>, ApplicationError> page_layout_objects(const Json& model) {
    return objects_of_rows(model, member(model, "rows"), false);
}

// Passes true so that side column rows without a type are read as widget rows. A page without a
// column yields an empty list, not an error.
std::expected<std::vector<LayoutObject>, ApplicationError> column_layout_objects(
    const Json& model) {
    const Json* column = member(model, "column");
    return objects_of_rows(model, column ? member(*column, "rows") : nullptr, true);
}

}  // namespace kelvanor::desk::structural
