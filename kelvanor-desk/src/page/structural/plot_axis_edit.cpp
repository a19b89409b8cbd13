// The recovery record of an axis change: written in a fixed member order and read back by the
// record's declaration, an entering or leaving axis in its saved form.

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/published_item.hpp"

namespace kelvanor::desk::structural {
namespace {

namespace edits = application::records::command_edits;
using SavedAxis = application::records::plot::PersistedTelemetryPlotAxis;

// An absent axis becomes JSON null, the value that marks an addition's previous and a removal's
// next when the edit is inspected.
Json recorded_axis(const std::optional<SavedAxis>& axis) {
    return axis ? application::write_value<application::Record<SavedAxis>>(*axis) : Json(nullptr);
}

}  // namespace

// Swapping the two sides turns an addition into a removal and back. The index stays, because an
// axis added at 2 is also taken out at 2 and put back there. Plot, target and the reorder flag
// hold in both directions, and inverting twice gives the first edit again.
AxisEdit AxisEdit::inverse() const {
    AxisEdit inverted = *this;
    std::swap(inverted.previous, inverted.next);
    std::swap(inverted.order_before, inverted.order_after);
    std::swap(inverted.before, inverted.after);
    return inverted;
}

Json axis_edit_to_json(const AxisEdit& edit) {
    Json json = Json::object();
    json["plot"] = edit.plot.to_string();
    json["target"] = edit.target.to_string();
    json["index"] = edit.index;
    json["reorder"] = edit.reorder;
    json["previous"] = edit.previous;
    json["next"] = edit.next;
    json["order_before"] = uuid_list(edit.order_before);
    json["order_after"] = uuid_list(edit.order_after);
    // The version writer takes a list, so a list of one is passed and its single entry is kept.
    json["before"] = versions_to_json({edit.before}).front();
    json["after"] = versions_to_json({edit.after}).front();
    return json;
}

std::expected<AxisEdit, ApplicationError> decode_axis_edit(Json value) {
    auto record = application::read_value<application::Record<edits::AxisEdit>>(std::move(value));
    if (!record)
        return std::unexpected(ApplicationError::invalid_arguments(record.error()));
    // Designated initializers must follow the order in which the members are declared, so a member
    // moved in the type has to move here too.
    return AxisEdit{
        .plot = record->plot,
        .target = record->target,
        .index = record->index,
        .reorder = record->reorder,
        .previous = recorded_axis(record->previous),
        .next = recorded_axis(record->next),
        .order_before = std::move(record->order_before),
        .order_after = std::move(record->order_after),
        .before = {.model = std::move(record->before.model),
                   .view = std::move(record->before.view)},
        .after = {.model = std::move(record->after.model), .view = std::move(record->after.view)}};
}

}  // namespace kelvanor::desk::structural
