#pragma once
// The telemetry pages the root view lists, by entity: the objects on them (plot axes and traces)
// are found here without going through the root view, which a window may already have dropped.
// A page counts only while its token is held, that is while the root view lists it. UI thread.

#include <vector>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

// Remembers the view when it is a telemetry page; forgets pages that are gone.
void register_listed_page(const kui::AnyView& view, kui::App& app);
// The live pages whose token is held, in entity order.
std::vector<kui::Entity<TelemetryPage>> listed_pages(const kui::App& app);

}  // namespace kelvanor::desk
