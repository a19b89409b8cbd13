/*
 * Stores action registrations by name and builds actions from a name and JSON data. A later
 * registration under the same name replaces the earlier one, and an unknown name gives an error
 * when building but null from find.
 */
#include "ui-framework/action.hpp"

namespace kui {

void ActionRegistry::add(ActionRegistration registration) {
    // Copied first, because the registration that holds the name is moved into the map below.
    std::string name = registration.name;
    by_name_.insert_or_assign(std::move(name), std::move(registration));
}

const ActionRegistration* ActionRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &it->second;
}

std::expected<std::unique_ptr<Action>, UiError> ActionRegistry::build(
    std::string_view name, const nlohmann::json& data) const {
    const ActionRegistration* r = find(name);
    if (!r)
        return std::unexpected(UiError{"no action named " + std::string(name)});
    return r->build(data);
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, r] : by_name_)
        out.push_back(name);
    return out;
}

}  // namespace kui
