#pragma once
// One log file per run: `kelvanor-<ms>.log`, `<ms>` the milliseconds since the Unix epoch at the
// program's start, or `kelvanor-<ms>-<n>.log` (n from 1 to 99) when that name is taken. A run
// never reuses or removes the file of an earlier run.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr int numbered_log_names = 99;

// "kelvanor-<ms>" for the given start time.
std::string log_file_stem(std::chrono::system_clock::time_point start);

struct OpenLogFile {
    std::filesystem::path path;
    int fd = -1;  // open for writing; the caller owns it
};

// Creates the folder with its parents, then the first free name of `<stem>.log` and the 99
// numbered names, never opening an existing file. Nothing when the folder cannot be made, every
// name is taken, or the file cannot be created.
std::optional<OpenLogFile> open_log_file(const std::filesystem::path& folder,
                                         const std::string& stem);

}  // namespace kelvanor::desk
