#pragma once
// Reading a script's declaration for a field that needs it: the first time a field finds the
// declaration cache without the script, it starts the extraction on the background executor and
// has every window drawn again when the extraction has ended (with or without success), so the
// field shows the declared inputs from the cache on the next frame. The extraction runs once per
// field id while the field keeps being drawn; a failure is the extraction's to log.

#include <functional>
#include <memory>
#include <string>

#include "kelvanor-script-modules/script_modules.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The extraction's work, run off the UI thread on captured data only.
using ScriptExtraction = std::function<void()>;

void start_script_information_loading(const std::string& field_id, ScriptExtraction extract,
                                      kui::Window& window, kui::App& app);

// The extraction of a script's declaration into the shared declaration cache.
ScriptExtraction script_declaration_extraction(std::shared_ptr<const std::string> source,
                                               script_modules::ScriptModules modules);

}  // namespace kelvanor::desk
