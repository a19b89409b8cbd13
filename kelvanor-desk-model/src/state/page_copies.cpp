/*
 * Gives the pages of a workspace document new identities directly in its JSON, without reading it
 * into records. A document without a layout object holding a pages array is left unchanged.
 */
#include "kelvanor-desk-model/state/page_copies.hpp"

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
        // An "id" that is no UUID string falls through to the recursion, which leaves plain values
        // alone. Each match gets its own random id, so equal ids do not stay equal.
        if (key == "id" && value.is_string() &&
            application::parse_uuid(value.get_ref<const std::string&>())) {
            value = application::Uuid::random_v4().to_string();
            continue;
        }
        assign_fresh_identities(value);
    }
}

void refresh_page_identities(Json& workspace_document) {
    if (!workspace_document.is_object() || !workspace_document.contains("layout"))
        return;
    Json& layout = workspace_document["layout"];
    if (!layout.is_object() || !layout.contains("pages") || !layout["pages"].is_array())
        return;
    // The layout's other members name pages by their place, never by their identity.
    for (Json& page : layout["pages"])
        assign_fresh_identities(page);
}

}  // namespace kelvanor::desk
