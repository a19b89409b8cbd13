#pragma once

// A detector's script as a page is about to keep it, and the saved detector made of it.

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"

#include <optional>
#include <string>

namespace kelvanor::application::records::script_settings {

// The library path a detector's script came from, when it has one, and the script itself
// with the bindings of its inputs.
struct DetectorScriptConfiguration {
    std::optional<std::string> script_name{};
    ts::ScriptedMathChannel script{};
};

// A new detector of `configuration`: a fresh identity, enabled, its arguments the bindings the
// script holds.
SavedDetector saved_detector_from_configuration(DetectorScriptConfiguration configuration);

}  // namespace kelvanor::application::records::script_settings
