#pragma once

// The module sources a script may load with `require`, in place of the script library.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-script-modules/script_modules.hpp"

namespace kelvanor::application::records::scripting {

struct ScriptModules {
    std::optional<std::string> main{};
    std::map<std::string, std::string, std::less<>> sources{};
    static const RecordSpec<ScriptModules>& spec();
};

// The modules as the script module resolver takes them: each source becomes a
// shared immutable text, and the map is shared as a whole.
::kelvanor::script_modules::ScriptModules to_resolver_modules(const ScriptModules& record);

}  // namespace kelvanor::application::records::scripting
