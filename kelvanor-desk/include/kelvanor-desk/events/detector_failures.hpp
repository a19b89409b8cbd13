#pragma once
// Why a page's event detectors give no events: the script a detector names cannot be read, or
// its runs ended with an error. The detector's card and the page's events widget say the same,
// and the detector's runs resolve its script the same way.

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

struct PageEvents;

// The script a detector stands for, with the detector's arguments applied, or the text that
// says why there is none: the library's entry of the detector's script name first (its load
// error when it was never read, "Choose an event script." when it declares another kind), else
// the detector's own copy. The detector's card, the events widget and the detector's runs all
// resolve it so, so a run never produces events for a script its card says does not read.
std::expected<telemetry::scripting::ScriptedMathChannel, std::string> resolve_detector_script(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScripts& library, const telemetry::scripting::ScriptSettings& settings);

// For each enabled detector of the page, in the page's order, why it gives no events, as
// "<script>: <why>": its script cannot be read, else each distinct error its runs ended with.
// Empty while every enabled detector runs.
std::vector<std::string> detector_failures(const PageEvents& events, const LibraryScripts& library);

}  // namespace kelvanor::desk
