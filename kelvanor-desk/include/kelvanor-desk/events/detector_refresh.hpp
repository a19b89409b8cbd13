#pragma once
// When a page is checked against the detector library, each of its detector definitions whose
// library entry changed takes the library's current configuration; the caller learns whether
// anything changed. A definition is found in the library by its name, else by its script.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

struct DetectorConfig {
    std::shared_ptr<const std::string> script;  // the script reference
    std::optional<std::string> name;
    application::Json settings;  // every other configuration field
    friend bool operator==(const DetectorConfig& a, const DetectorConfig& b);
};

struct DetectorDefinition {
    std::optional<std::string> name;
    std::optional<DetectorConfig> configuration;
    application::Json rest;  // time range, filters and flags, copied unchanged
};

struct LibraryDetectorEntry {
    std::string name;
    std::shared_ptr<const std::string> script;
    application::Json data;  // what the library configuration is built from
};

// Builds the library's configuration of an entry; none when it cannot be built.
using LibraryDetectorConfig =
    std::function<std::optional<DetectorConfig>(const LibraryDetectorEntry&)>;

// One definition per definition, in order. `changed` is set (never cleared) when a definition
// took the library's configuration.
std::vector<DetectorDefinition> refresh_detectors_from_library(
    std::span<const DetectorDefinition> definitions, std::span<const LibraryDetectorEntry> library,
    const LibraryDetectorConfig& build_config, bool& changed);

}  // namespace kelvanor::desk
