#pragma once
// The setting names that the library's scripts ask for and no script setting defines: a
// script's number inputs that read a setting, taken in the scripts' order and then in
// declaration order. Scripts without a declaration ask for nothing. Names compare byte for byte.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"

namespace kelvanor::desk {

// The first such name, or none when every setting asked for is defined.
std::optional<std::string> first_missing_script_setting(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const ScriptSettings& settings);

// Every such name once, sorted ascending.
std::vector<std::string> missing_script_settings(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const ScriptSettings& settings);

}  // namespace kelvanor::desk
