#pragma once
// The declaration of a script whose arguments an argument component shows. It comes from the
// process-wide declaration cache; on a miss the component shows "Loading script information..."
// while one extraction per element id runs in the background (64 MiB, 2 s), after which every
// window is drawn again. A failed extraction is logged and not started again while its element
// keeps being drawn.

#include <string>
#include <variant>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

inline constexpr const char* loading_script_information_text = "Loading script information...";

using ScriptMetadataOrPlaceholder =
    std::variant<telemetry::scripting::SharedScriptMeta, kui::AnyElement>;

// `kind_text` names the script in the log: "math channel" or "aggregation script".
ScriptMetadataOrPlaceholder script_metadata_or_placeholder(
    const std::string& id, const std::shared_ptr<const std::string>& source,
    const script_modules::ScriptModules& modules, const std::string& kind_text, kui::Window& window,
    kui::App& app);

}  // namespace kelvanor::desk
