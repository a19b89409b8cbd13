#pragma once
// The log of one run. Records go to a file of their own under the log folder (the documents
// folder's `Kelvanor/logs` when that fails), with standard error redirected into it so that
// whatever the runtime prints lands there too; without any file, to the console. Records of the
// live link's protocol libraries are dropped.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

inline constexpr std::string_view desk_log_target = "kelvanor_desk";

// Where the run's log may go, in the order tried.
std::vector<std::filesystem::path> log_folder_candidates();

// Opens the run's file in the first folder that takes it, installs the process-wide logger at
// level debug, makes an unhandled exception log "Unhandled panic: {what}" before the process ends,
// and writes the first record ("Logging to {path}", or "Could not open a bundled log file"
// without a file). Returns the file's path. Earlier runs' files are left as they are.
std::optional<std::filesystem::path> start_program_logging(
    std::chrono::system_clock::time_point start, const std::vector<std::filesystem::path>& folders);

// Logs "Unhandled panic: {text}" at error level, flushes the log and ends the process with status
// 1. For start-up failures that leave the program unusable.
[[noreturn]] void stop_with_fatal_error(std::string_view text);

}  // namespace kelvanor::desk
