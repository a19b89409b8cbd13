#pragma once
// The page's event detectors in its Settings entry, one card each: the script chosen from the
// library's event scripts, "Edit" and "Remove", the on/off switch, then either what keeps the
// detector from running or its script's description and the editor of its arguments, and the
// errors its last runs ended with; below the cards, "Add detector". Every edit goes through the
// page's detector edits, so the page prepares its events again.

#include "settings/settings_row_controls.hpp"

namespace kelvanor::desk {

RowControl page_detectors_control(kui::Entity<TelemetryPage> page, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
