#pragma once
// The page's event detectors in its Settings entry, one card each: the script chosen from the
// library's event scripts, "Edit" and "Remove", the on/off switch, then either what keeps the
// detector from running or its script's description and the editor of its arguments, and the
// errors its last runs ended with; below the cards, "Add detector". Every edit goes through the
// page's detector edits, so the page prepares its events again.

#include <expected>
#include <string>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "settings/settings_row_controls.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

// The script a card shows for its detector, with the detector's arguments applied, or the text
// that says why there is none: the library's entry of the detector's script name first (its load
// error when it was never read, "Choose an event script." when it declares another kind), else
// the detector's own copy.
std::expected<telemetry::scripting::ScriptedMathChannel, std::string> detector_card_script(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScripts& library, const telemetry::scripting::ScriptSettings& settings);

RowControl page_detectors_control(kui::Entity<TelemetryPage> page, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
