#pragma once
// The load of one batch of telemetry files: the analysis worker reads the files (with their laps
// against the current track), every read started before any result is taken; the results are
// taken in request order, each failure becomes the notification "Failed to load data file {path}:
// {error}" with the reader's own text, and every outing that loaded reaches the root view in one
// update at the end, in request order.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/root/file_origin.hpp"
#include "kelvanor-desk/root/loaded_outing_record.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk::root {

class Root;

struct DataFileLoadRequest {
    std::filesystem::path path;
    FileOrigin origin = FileOrigin::Local;  // resolved
    FileSourceDescription source_description{};
};

inline constexpr std::string_view data_file_failure_text = "Failed to load data file {}: {}";

// One request per path, in order: a local file is described by its absolute path (or the path as
// given when it cannot be made absolute), a managed one by the record of the download it is a
// copy of, when there is one.
std::vector<DataFileLoadRequest> data_file_load_requests(
    const std::vector<std::filesystem::path>& paths, FileOrigin origin, const kui::App& app);

std::string data_file_failure_message(const std::filesystem::path& path, const std::string& error);

kui::Task<void> run_data_file_load(std::vector<DataFileLoadRequest> requests,
                                   kui::WindowHandle window, kui::WeakEntity<Root> root,
                                   kui::App& app);

}  // namespace kelvanor::desk::root
