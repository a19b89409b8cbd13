#pragma once
// The script a page's event detector runs, prepared for one evaluation: the library's current
// copy of the file the detector names when the library holds it, else the copy the detector
// embeds, with the detector's explicit arguments and the settings its inputs read.
//
// Refusals, as their texts: "Choose an event script." (no library script named and none
// embedded, or the library's file is a math channel or an aggregation); "Script \"<name>\" is
// missing from the library." (named, not in the library, none embedded); "Script could not be
// loaded." (the library's entry has no source text); the script engine's own message when the
// declaration cannot be read.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view choose_event_script_text = "Choose an event script.";

// `entry` is the library's file of the detector's script name, or null when the library has
// none (the caller has refused an unavailable or invalid entry before).
std::expected<telemetry::scripting::ScriptedMathChannel, std::string> prepare_detector_script(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScript* entry, const telemetry::scripting::ScriptSettings& settings);

}  // namespace kelvanor::desk::root
