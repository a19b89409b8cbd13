#pragma once
// The first setting name that a script of the library asks for and no script setting defines:
// the scripts in order, then each script's number inputs that read a setting, in declaration
// order. Scripts without a declaration ask for nothing. Names compare byte for byte.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"

namespace kelvanor::desk {

std::optional<std::string> first_missing_script_setting(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const ScriptSettings& settings);

}  // namespace kelvanor::desk
