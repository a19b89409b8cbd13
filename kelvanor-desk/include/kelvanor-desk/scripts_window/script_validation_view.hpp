#pragma once
// What the editor shows of a validation: the status bar's summary ("Validating…", "Not
// validated", "No problems" or the counts as a button that shows and hides the problems) and the
// Problems panel under the text with one row per error, then per warning.

#include <string>

#include "telemetry-lib/scripting/validation/script_validation.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

struct ValidationShown {
    bool validating = false;
    const telemetry::scripting::ScriptValidation* report = nullptr;
    bool problems_open = false;
};

// "1 error", "2 errors, 1 warning", "3 warnings".
std::string problem_counts(const telemetry::scripting::ScriptValidation& report);

kui::AnyElement validation_summary(const ValidationShown& shown, kui::ClickHandler toggle,
                                   kui::Window& window, kui::App& app);
// The report's errors, then its warnings, each located "{file}, line {n}" in the file it is
// about (`script` when the report names none).
kui::AnyElement problems_panel(const telemetry::scripting::ScriptValidation& report,
                               const std::string& script, kui::ClickHandler close);

}  // namespace kelvanor::desk
