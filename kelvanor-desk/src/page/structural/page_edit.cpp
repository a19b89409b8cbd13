#include "kelvanor-desk/page/structural/page_edit.hpp"

#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {
namespace {

Json order_json(const std::vector<Uuid>& order) {
    Json list = Json::array();
    for (const Uuid& id : order)
        list.push_back(id.to_string());
    return list;
}

Json active_json(const std::optional<Uuid>& active) {
    return active ? Json(active->to_string()) : Json(nullptr);
}

std::expected<std::vector<Uuid>, ApplicationError> decode_order(const Json* value) {
    if (value == nullptr || !value->is_array())
        return std::unexpected(page_configuration_changed_error());
    std::vector<Uuid> order;
    for (const Json& element : *value) {
        auto id = decode_uuid(element);
        if (!id)
            return std::unexpected(id.error());
        order.push_back(*id);
    }
    return order;
}

std::expected<std::optional<Uuid>, ApplicationError> decode_active(const Json* value) {
    return decode_optional_uuid(value ? *value : Json());
}

}  // namespace

Edit Edit::inverse() const {
    Edit inverted{.page = page,
                  .view = view,
                  .insert = !insert,
                  .before_order = after_order,
                  .after_order = before_order,
                  .before_active = after_active,
                  .after_active = before_active};
    if (replacement) {
        inverted.insert = insert;
        inverted.page = replacement->page;
        inverted.view = replacement->view;
        inverted.replacement = PreviousPage{.page = page, .view = view};
    }
    return inverted;
}

Json edit_to_json(const Edit& edit) {
    Json value = Json::object();
    value["page"] = edit.page;
    value["view"] = edit.view;
    value["insert"] = edit.insert;
    value["before_order"] = order_json(edit.before_order);
    value["after_order"] = order_json(edit.after_order);
    value["before_active"] = active_json(edit.before_active);
    value["after_active"] = active_json(edit.after_active);
    if (edit.replacement)
        value["replacement"] = {{"page", edit.replacement->page}, {"view", edit.replacement->view}};
    return value;
}

std::expected<Edit, ApplicationError> decode_edit(const Json& value) {
    const Json* page = member(value, "page");
    const Json* view = member(value, "view");
    const Json* insert = member(value, "insert");
    if (page == nullptr || view == nullptr || insert == nullptr || !insert->is_boolean())
        return std::unexpected(page_configuration_changed_error());
    Edit edit{.page = *page, .view = *view, .insert = insert->get<bool>()};
    auto before = decode_order(member(value, "before_order"));
    auto after = decode_order(member(value, "after_order"));
    if (!before)
        return std::unexpected(before.error());
    if (!after)
        return std::unexpected(after.error());
    edit.before_order = std::move(*before);
    edit.after_order = std::move(*after);
    auto before_active = decode_active(member(value, "before_active"));
    auto after_active = decode_active(member(value, "after_active"));
    if (!before_active)
        return std::unexpected(before_active.error());
    if (!after_active)
        return std::unexpected(after_active.error());
    edit.before_active = *before_active;
    edit.after_active = *after_active;
    if (const Json* replacement = member(value, "replacement")) {
        const Json* previous_page = member(*replacement, "page");
        const Json* previous_view = member(*replacement, "view");
        if (previous_page == nullptr || previous_view == nullptr)
            return std::unexpected(page_configuration_changed_error());
        edit.replacement = PreviousPage{.page = *previous_page, .view = *previous_view};
    }
    return edit;
}

}  // namespace kelvanor::desk::structural
