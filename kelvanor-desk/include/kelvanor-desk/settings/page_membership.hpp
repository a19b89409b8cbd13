#pragma once
// Whether a plot or widget still belongs to the page it was placed on: its page is read through
// the weak handle the object kept, and the object is found by its identity among the page's rows
// and side column. A closed page, or an object moved to another page, gives nothing.

#include <optional>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// UI thread: the page's entity id while it lists the object.
std::optional<kui::EntityId> page_of_object(const kui::WeakEntity<TelemetryPage>& page,
                                            const application::Uuid& object, const kui::App& app);

}  // namespace kelvanor::desk
