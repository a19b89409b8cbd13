#pragma once
// How the app-wide state asks for a new publication of one of its areas ("app_settings",
// "selection", ...). The bridge installs this global when it starts; until then changes are
// not published (there is nobody to read them).

#include <functional>
#include <string_view>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct PublicationRequests {
    // Whether the area already waits for its next publication.
    std::function<bool(std::string_view area)> is_pending;
    std::function<void(std::string_view area)> publish;
    // Whether any area waits for its publication.
    std::function<bool()> any_pending{};
};

// Asks for one publication of the area unless one is already pending; nothing before the bridge
// has installed its scheduler.
void request_area_publication(kui::App& app, std::string_view area);
// Whether a publication waits in the bridge's queue; false before the bridge installed one.
bool publication_waiting(const kui::App& app);

}  // namespace kelvanor::desk
