#pragma once
// Why a page's event detector gives no events: the script it names cannot be read. The
// detector's card says so, and the detector's runs resolve its script the same way.

#include <expected>
#include <string>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

// The script a detector stands for, with the detector's arguments applied, or the text that
// says why there is none: the library's entry of the detector's script name first (its load
// error when it was never read, "Choose an event script." when it declares another kind), else
// the detector's own copy. The detector's card and its runs resolve it the same way, so a run
// never produces events for a script its card says does not read.
std::expected<telemetry::scripting::ScriptedMathChannel, std::string> resolve_detector_script(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScripts& library, const telemetry::scripting::ScriptSettings& settings);

}  // namespace kelvanor::desk
