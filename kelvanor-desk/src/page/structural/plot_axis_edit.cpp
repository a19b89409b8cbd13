// The recovery record of an axis change: written in a fixed member order and read back, an
// entering or leaving axis checked as a saved axis, anything else malformed refused as the
// page having changed.

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"

namespace kelvanor::desk::structural {
namespace {

using SavedAxis = application::records::plot::PersistedTelemetryPlotAxis;

// A recorded axis: null, or a saved axis in its written form.
std::expected<Json, ApplicationError> decode_recorded_axis(const Json* value) {
    if (value == nullptr)
        return page_configuration_changed();
    if (value->is_null())
        return Json(nullptr);
    auto axis = application::read_value<application::Record<SavedAxis>>(*value);
    if (!axis)
        return std::unexpected(ApplicationError::invalid_arguments(axis.error()));
    return application::write_value<application::Record<SavedAxis>>(*axis);
}

}  // namespace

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
    json["before"] = versions_to_json({edit.before}).front();
    json["after"] = versions_to_json({edit.after}).front();
    return json;
}

std::expected<AxisEdit, ApplicationError> decode_axis_edit(const Json& value) {
    const Json* plot = member(value, "plot");
    const Json* target = member(value, "target");
    const Json* index = member(value, "index");
    const Json* reorder = member(value, "reorder");
    auto plot_id = decode_uuid(plot ? *plot : Json());
    auto target_id = decode_uuid(target ? *target : Json());
    if (!plot_id || !target_id || index == nullptr || !index->is_number_unsigned() ||
        reorder == nullptr || !reorder->is_boolean())
        return page_configuration_changed();
    auto previous = decode_recorded_axis(member(value, "previous"));
    auto next = decode_recorded_axis(member(value, "next"));
    auto order_before = decode_uuid_list(member(value, "order_before"));
    auto order_after = decode_uuid_list(member(value, "order_after"));
    auto before = decode_version(member(value, "before"));
    auto after = decode_version(member(value, "after"));
    for (const ApplicationError* error :
         {previous ? nullptr : &previous.error(), next ? nullptr : &next.error(),
          order_before ? nullptr : &order_before.error(),
          order_after ? nullptr : &order_after.error(), before ? nullptr : &before.error(),
          after ? nullptr : &after.error()}) {
        if (error != nullptr)
            return std::unexpected(*error);
    }
    return AxisEdit{.plot = *plot_id,
                    .target = *target_id,
                    .index = index->get<std::uint64_t>(),
                    .reorder = reorder->get<bool>(),
                    .previous = std::move(*previous),
                    .next = std::move(*next),
                    .order_before = std::move(*order_before),
                    .order_after = std::move(*order_after),
                    .before = std::move(*before),
                    .after = std::move(*after)};
}

}  // namespace kelvanor::desk::structural
