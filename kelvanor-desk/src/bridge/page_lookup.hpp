#pragma once
// The bridge's commits find the pages they change among the root view's pages, by identity.

#include <optional>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {

inline std::optional<kui::Entity<TelemetryPage>> find_telemetry_page(const root::Root& view,
                                                                     const application::Uuid& id) {
    for (const root::PageEntry& entry : view.pages()) {
        if (entry.id == id)
            return entry.view.downcast<TelemetryPage>();
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
