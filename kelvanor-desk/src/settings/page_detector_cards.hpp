#pragma once
// The page's event detectors in its Settings entry, one card each: the script chosen from the
// library's event scripts, "Edit" and "Remove", the on/off switch, then either what keeps the
// detector from running or its script's description and the editor of its arguments, and the
// errors its last runs ended with; below the cards, "Add detector". Every edit goes through the
// page's detector edits, so the page prepares its events again.

#include "kelvanor-desk/settings/page_events_entry.hpp"
#include "settings/settings_row_controls.hpp"

namespace kelvanor::desk {

// The cards of the page's detectors; their script choosers are those of the page's controls,
// made there for a card that has none yet.
RowControl page_detectors_control(PageEventsEntry& controls, kui::Entity<TelemetryPage> page,
                                  kui::Window& window, kui::App& app);

// The script chooser of the card at `index`, offering `choices` made from `library`; what is
// picked becomes the script of the detector at that place.
DetectorScriptField make_detector_script_field(const kui::Entity<TelemetryPage>& page,
                                               std::size_t index, DetectorScriptChoices choices,
                                               const LibraryScripts& library, kui::Window& window,
                                               kui::App& app);

}  // namespace kelvanor::desk
