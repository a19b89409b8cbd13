#include "kelvanor-desk/events/detector_failures.hpp"

#include "kelvanor-desk/events/detector_results.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/root/detector_script.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
using application::records::script_settings::SavedDetector;

const LibraryScript* library_file(const LibraryScripts& library, const std::string& name) {
    if (!library)
        return nullptr;
    for (const auto& script : *library)
        if (script && !script->module && script->file_name == name)
            return script.get();
    return nullptr;
}

// How the person knows the detector: by the library file it names, else by its own copy's name.
std::string detector_label(const SavedDetector& detector) {
    if (detector.script_name)
        return *detector.script_name;
    return detector.script ? detector.script->name : std::string();
}

std::string labelled(const std::string& label, std::string why) {
    return label.empty() ? why : label + ": " + why;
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

std::vector<std::string> detector_failures(const PageEvents& events,
                                           const LibraryScripts& library) {
    std::vector<std::string> failures;
    for (const SavedDetector& detector : events.configuration->detectors) {
        if (!detector.enabled)
            continue;
        const std::string label = detector_label(detector);
        auto script = resolve_detector_script(detector, library, *events.settings);
        if (!script) {
            failures.push_back(labelled(label, std::move(script.error())));
            continue;
        }
        for (std::string& error : detector_run_errors(events.results, detector.id))
            failures.push_back(labelled(label, std::move(error)));
    }
    return failures;
}

}  // namespace kelvanor::desk
