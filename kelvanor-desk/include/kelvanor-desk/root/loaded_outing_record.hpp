#pragma once
// One telemetry file that loaded, on its way from the data-file load to the files panel: the file,
// whether it is a managed download, and where it came from, with the laps the analysis worker
// found in it as it read it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::root {

// The laps found as the file was read, against the track of that generation, and the file they
// were cut from: the outing that takes these laps holds that very file, so that a lap and its
// outing name one file.
struct ReadLaps {
    telemetry::FileHandle file{};
    std::vector<telemetry::LapPtr> laps{};
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal{};
    std::uint64_t track_generation = 0;
    bool far_from_track = false;
};

// Where a data file came from: the absolute path of a file the user opened, or the cloud
// resource whose recorded managed download it is (which names the outing as the cloud does);
// none for a device download or a managed file that no download records.
using FileSourceDescription = std::optional<application::records::workspace_document::OutingSource>;

struct LoadedOutingRecord {
    telemetry::TelemetryFile file;
    std::filesystem::path path{};
    bool managed = false;
    FileSourceDescription source_description{};
    // The file's channel configuration is settled: it was configured, or needs none.
    bool channels_settled = false;
    // None when the file was read without them, or its channels were configured since: its
    // laps are found again as it joins.
    std::optional<ReadLaps> read_laps{};
};

}  // namespace kelvanor::desk::root
