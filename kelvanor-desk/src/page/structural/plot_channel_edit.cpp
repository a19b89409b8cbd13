#include "kelvanor-desk/page/structural/plot_channels.hpp"

#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"
#include "page/structural/saved_trace.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;

// A recorded trace configuration: null, or a saved trace in its written form.
std::expected<Json, ApplicationError> decode_recorded_trace(const Json* value) {
    if (value == nullptr)
        return page_configuration_changed();
    if (value->is_null())
        return Json(nullptr);
    auto trace = decode_trace(*value);
    if (!trace)
        return std::unexpected(trace.error());
    return trace_json(*trace);
}

}  // namespace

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
    json["before"] = versions_to_json({edit.before}).front();
    json["after"] = versions_to_json({edit.after}).front();
    return json;
}

std::expected<TraceChannelEdit, ApplicationError> decode_trace_channel_edit(const Json& value) {
    TraceChannelEdit edit;
    const Json* axis = member(value, "axis");
    const Json* target = member(value, "target");
    const Json* index = member(value, "index");
    const Json* reorder = member(value, "reorder");
    auto axis_id = decode_uuid(axis ? *axis : Json());
    auto target_id = decode_uuid(target ? *target : Json());
    if (!axis_id || !target_id || index == nullptr || !index->is_number_unsigned() ||
        reorder == nullptr || !reorder->is_boolean())
        return page_configuration_changed();
    edit.axis = *axis_id;
    edit.target = *target_id;
    edit.index = index->get<std::uint64_t>();
    edit.reorder = reorder->get<bool>();
    auto previous = decode_recorded_trace(member(value, "previous"));
    auto next = decode_recorded_trace(member(value, "next"));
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
    edit.previous = std::move(*previous);
    edit.next = std::move(*next);
    edit.order_before = std::move(*order_before);
    edit.order_after = std::move(*order_after);
    edit.before = std::move(*before);
    edit.after = std::move(*after);
    return edit;
}

}  // namespace kelvanor::desk::structural
