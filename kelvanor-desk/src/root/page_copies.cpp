/*
 * Copies pages as JSON and gives each copy new random UUIDs in place of the ids it was copied
 * with.
 */
#include "kelvanor-desk/root/page_copies.hpp"

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

using application::Json;

void assign_fresh_identities(Json& page) {
    if (page.is_array()) {
        for (Json& element : page)
            assign_fresh_identities(element);
        return;
    }
    if (!page.is_object())
        return;
    for (auto& [key, value] : page.items()) {
        // An "id" that is not a UUID string is left as it is, and references to an old id under
        // other keys keep the old value.
        if (key == "id" && value.is_string() &&
            application::parse_uuid(value.get_ref<const std::string&>())) {
            value = application::Uuid::random_v4().to_string();
            continue;
        }
        assign_fresh_identities(value);
    }
}

std::vector<std::shared_ptr<Json>> duplicate_pages(
    std::span<const std::shared_ptr<const Json>> pages) {
    std::vector<std::shared_ptr<Json>> copies;
    copies.reserve(pages.size());
    for (const auto& page : pages) {
        // A null page gives a JSON null, so copies and pages line up by index.
        auto copy = std::make_shared<Json>(page ? *page : Json());
        assign_fresh_identities(*copy);
        copies.push_back(std::move(copy));
    }
    return copies;
}

}  // namespace kelvanor::desk
