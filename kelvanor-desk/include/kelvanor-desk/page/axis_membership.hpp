#pragma once
// Whether a plot axis lives on a page, and whether it belongs to the plot whose view settings
// are open. Both walk the page's plot rows (main rows first, then the side column) and skip
// widget rows; an axis is known by its identity. UI thread.

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// True when one of the page's plots holds the axis.
bool page_holds_axis(const TelemetryPage& page, const application::Uuid& axis, const kui::App& app);

// True when the plot whose settings are open is on the page and holds the axis; false while no
// settings are open, even when the page holds the axis.
bool open_settings_plot_holds_axis(const TelemetryPage& page, const application::Uuid& axis,
                                   const kui::App& app);

}  // namespace kelvanor::desk
