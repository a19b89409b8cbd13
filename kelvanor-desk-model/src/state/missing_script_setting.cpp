/*
 * Finds the settings that library scripts take as number inputs but that the given settings do not
 * define, either the first one or all of them. Both queries share one walk and differ in what
 * their callback returns.
 */
#include "kelvanor-desk-model/state/missing_script_setting.hpp"

#include <set>

namespace kelvanor::desk {
namespace {

// Calls `found` with each name asked for and not defined, in order, until it returns false.
template <class Found>
void walk_missing(const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
                  const ScriptSettings& settings, Found found) {
    for (const auto& script : scripts) {
        // Null scripts and scripts without meta ask for nothing.
        if (!script || !script->meta)
            continue;
        for (const auto& input : script->meta->inputs) {
            const auto* number = input.number();
            // The callback stands last in the condition, so it runs only for a missing name, and
            // its false ends the whole walk.
            if (number != nullptr && number->setting && !settings.contains(*number->setting) &&
                !found(*number->setting))
                return;
        }
    }
}

}  // namespace

std::optional<std::string> first_missing_script_setting(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const ScriptSettings& settings) {
    std::optional<std::string> first;
    walk_missing(scripts, settings, [&](const std::string& name) {
        first = name;
        return false;
    });
    return first;
}

std::vector<std::string> missing_script_settings(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const ScriptSettings& settings) {
    // The set sorts and removes repeats: missing "b", "a", "b" gives "a", "b", whereas
    // first_missing_script_setting gives "b".
    std::set<std::string> names;
    walk_missing(scripts, settings, [&](const std::string& name) {
        names.insert(name);
        return true;
    });
    return {names.begin(), names.end()};
}

}  // namespace kelvanor::desk
