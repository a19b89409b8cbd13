/*
 * Passes publication requests to callbacks held in a global, so the asking code needs no
 * scheduler. Without the global or the callback, a request is dropped and nothing counts as
 * waiting.
 */
#include "kelvanor-desk-model/state/publication_requests.hpp"

namespace kelvanor::desk {

void request_area_publication(kui::App& app, std::string_view area) {
    const auto* requests = app.try_global<PublicationRequests>();
    if (requests == nullptr || !requests->publish)
        return;
    if (requests->is_pending && requests->is_pending(area))
        return;
    requests->publish(area);
}

bool publication_waiting(const kui::App& app) {
    const auto* requests = app.try_global<PublicationRequests>();
    return requests != nullptr && requests->any_pending && requests->any_pending();
}

}  // namespace kelvanor::desk
