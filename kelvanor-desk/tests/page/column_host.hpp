#pragma once
// A window's root view that lays a page out as the main window does: the page on the left and its
// side column on the right, the column's videos a stand-in panel when shown.

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::testing {

struct ColumnHost {
    kui::Entity<TelemetryPage> page;
    float column_width = 300.0F;
    bool videos = true;

    kui::AnyElement render(kui::Window& window, kui::Context<ColumnHost>& cx);
};

}  // namespace kelvanor::desk::testing
