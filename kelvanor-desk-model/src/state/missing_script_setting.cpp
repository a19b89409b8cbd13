#include "kelvanor-desk-model/state/missing_script_setting.hpp"

namespace kelvanor::desk {

std::optional<std::string> first_missing_script_setting(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const ScriptSettings& settings) {
    for (const auto& script : scripts) {
        if (!script || !script->meta)
            continue;
        for (const auto& input : script->meta->inputs) {
            const auto* number = input.number();
            if (number != nullptr && number->setting && !settings.contains(*number->setting))
                return *number->setting;
        }
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
