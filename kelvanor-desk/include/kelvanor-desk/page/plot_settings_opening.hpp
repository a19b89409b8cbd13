#pragma once
// The "Settings" button of a plot row: the view settings panel opens on a working copy of the
// plot, made from its saved form, with the plot settings panel as its editor and the working
// copy as its preview. Done (or a dismissal) has the page apply the edited plot, as one step of
// the workspace history when it changed anything; Cancel drops the working copy. While a panel
// is open, a further opening does nothing.

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

// `plot` is the view id of a plot row of `page` (main stack or side column).
void open_plot_settings(const kui::WeakEntity<TelemetryPage>& page, kui::EntityId plot,
                        kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
