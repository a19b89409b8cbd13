#include "kelvanor-desk/events/detector_refresh.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

bool same_script(const std::shared_ptr<const std::string>& a,
                 const std::shared_ptr<const std::string>& b) {
    return a == b || (a && b && *a == *b);
}

const LibraryDetectorEntry* library_entry_of(const DetectorDefinition& definition,
                                             std::span<const LibraryDetectorEntry> library) {
    const auto by_name = std::find_if(library.begin(), library.end(),
                                      [&](const auto& e) { return e.name == *definition.name; });
    if (by_name != library.end())
        return &*by_name;
    if (!definition.configuration)
        return nullptr;
    const auto by_script = std::find_if(library.begin(), library.end(), [&](const auto& e) {
        return same_script(e.script, definition.configuration->script);
    });
    return by_script == library.end() ? nullptr : &*by_script;
}

DetectorDefinition refreshed(const DetectorDefinition& definition,
                             std::span<const LibraryDetectorEntry> library,
                             const LibraryDetectorConfig& build_config, bool& changed) {
    if (!definition.name || library.empty())
        return definition;
    const LibraryDetectorEntry* entry = library_entry_of(definition, library);
    if (!entry)
        return definition;
    auto config = build_config(*entry);
    if (!config || (definition.configuration && *definition.configuration == *config))
        return definition;
    changed = true;
    DetectorDefinition rebuilt = definition;
    rebuilt.name = config->name;
    rebuilt.configuration = std::move(config);
    return rebuilt;
}

}  // namespace

bool operator==(const DetectorConfig& a, const DetectorConfig& b) {
    return same_script(a.script, b.script) && a.name == b.name && a.settings == b.settings;
}

std::vector<DetectorDefinition> refresh_detectors_from_library(
    std::span<const DetectorDefinition> definitions, std::span<const LibraryDetectorEntry> library,
    const LibraryDetectorConfig& build_config, bool& changed) {
    std::vector<DetectorDefinition> refreshed_definitions;
    refreshed_definitions.reserve(definitions.size());
    for (const DetectorDefinition& definition : definitions)
        refreshed_definitions.push_back(refreshed(definition, library, build_config, changed));
    return refreshed_definitions;
}

}  // namespace kelvanor::desk
