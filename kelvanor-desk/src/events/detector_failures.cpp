/*
 * Resolves a saved detector to a script ready to run, or to an error text. A library entry that
 * has no metadata ends the search with its load error; otherwise the entry, or null when none was
 * found, goes on to the preparation.
 */
#include "kelvanor-desk/events/detector_failures.hpp"

#include "kelvanor-desk/root/detector_script.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
using application::records::script_settings::SavedDetector;

const LibraryScript* library_file(const LibraryScripts& library, const std::string& name) {
    if (!library)
        return nullptr;
    // Modules are skipped even when the file name matches, and the first match wins. The pointer
    // returned belongs to the library, so it must not outlive it.
    for (const auto& script : *library)
        if (script && !script->module && script->file_name == name)
            return script.get();
    return nullptr;
}

}  // namespace

std::expected<ts::ScriptedMathChannel, std::string> resolve_detector_script(
    const SavedDetector& detector, const LibraryScripts& library,
    const ts::ScriptSettings& settings) {
    const LibraryScript* entry =
        detector.script_name ? library_file(library, *detector.script_name) : nullptr;
    if (entry != nullptr && !entry->meta)
        return std::unexpected(entry->error.value_or("Script could not be loaded."));
    return root::prepare_detector_script(detector, entry, settings);
}

}  // namespace kelvanor::desk
