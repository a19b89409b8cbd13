/*
 * Writes a trace edit as JSON, reads it back through its declared record, and derives the edit
 * that undoes it. The inverse is written by the same function as the edit, so both directions
 * share one shape and one decoder. The edit's script library is not part of that JSON, so a
 * decoded edit comes back without it.
 */
#include "kelvanor-desk/page/structural/plot_channels.hpp"

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/published_item.hpp"
#include "page/structural/saved_trace.hpp"

namespace kelvanor::desk::structural {
namespace ce = application::records::command_edits;

// Axis, target, index and the reorder flag are kept, since they hold in both directions. A
// configured trace at index 1 swaps its old and new form there, and a removed one returns to its
// place.
TraceChannelEdit TraceChannelEdit::inverse() const {
    TraceChannelEdit inverted = *this;
    std::swap(inverted.previous, inverted.next);
    std::swap(inverted.order_before, inverted.order_after);
    std::swap(inverted.before, inverted.after);
    return inverted;
}

Json trace_channel_edit_to_json(const TraceChannelEdit& edit) {
    Json json = Json::object();
    json["axis"] = edit.axis.to_string();
    json["target"] = edit.target.to_string();
    json["index"] = edit.index;
    json["reorder"] = edit.reorder;
    json["previous"] = edit.previous;
    json["next"] = edit.next;
    json["order_before"] = uuid_list(edit.order_before);
    json["order_after"] = uuid_list(edit.order_after);
    // The single version is wrapped in a list for the writer and taken out again, so the record
    // holds an object here, not an array.
    json["before"] = versions_to_json({edit.before}).front();
    json["after"] = versions_to_json({edit.after}).front();
    return json;
}

// The edit is read by its record: a fault of its shape is the reader's message, and a trace
// left out before or after the change is none.
std::expected<TraceChannelEdit, ApplicationError> decode_trace_channel_edit(Json value) {
    auto read = application::decode_operation_arguments<application::Record<ce::TraceEdit>>(
        std::move(value));
    if (!read)
        return std::unexpected(std::move(read.error()));
    // Keeps the null convention of a new edit: a null previous with a filled next still reads as
    // an addition.
    const auto written = [](const std::optional<SavedTrace>& trace) {
        return trace ? trace_json(*trace) : Json(nullptr);
    };
    TraceChannelEdit edit;
    edit.axis = read->axis;
    edit.target = read->target;
    edit.index = read->index;
    edit.reorder = read->reorder;
    edit.previous = written(read->previous);
    edit.next = written(read->next);
    edit.order_before = std::move(read->order_before);
    edit.order_after = std::move(read->order_after);
    edit.before = {.model = std::move(read->before.model), .view = std::move(read->before.view)};
    edit.after = {.model = std::move(read->after.model), .view = std::move(read->after.view)};
    return edit;
}

}  // namespace kelvanor::desk::structural
