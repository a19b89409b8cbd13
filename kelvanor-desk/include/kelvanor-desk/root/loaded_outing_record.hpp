#pragma once
// One telemetry file that loaded, on its way from the data-file load to the files panel: the file,
// whether it is a managed download, and where it came from (the absolute path of a local file).

#include <filesystem>
#include <optional>
#include <string>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::root {

struct LoadedOutingRecord {
    telemetry::TelemetryFile file;
    std::filesystem::path path{};
    bool managed = false;
    std::optional<std::string> source_description{};
    // The file's channel configuration is settled: it was configured, or needs none.
    bool channels_settled = false;
};

}  // namespace kelvanor::desk::root
