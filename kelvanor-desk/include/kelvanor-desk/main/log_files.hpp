#pragma once
// One log file per run: `kelvanor-<ms>.log`, `<ms>` the milliseconds since the Unix epoch at the
// program's start, or `kelvanor-<ms>-<n>.log` (n from 1 to 99) when that name is taken. Only the
// newest runs' files are kept, so the folder cannot grow without bound; the log of a program
// that still runs is never removed.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr int numbered_log_names = 99;
inline constexpr std::size_t kept_log_files = 20;

// "kelvanor-<ms>" for the given start time.
std::string log_file_stem(std::chrono::system_clock::time_point start);

struct OpenLogFile {
    std::filesystem::path path;
    int fd = -1;  // open for writing; the caller owns it
};

// Creates the folder with its parents, then the first free name of `<stem>.log` and the 99
// numbered names, never opening an existing file. Nothing when the folder cannot be made, every
// name is taken, or the file cannot be created. The file stays held, against pruning, while the
// descriptor or a duplicate of it (the standard error made from it) is open.
std::optional<OpenLogFile> open_log_file(const std::filesystem::path& folder,
                                         const std::string& stem);

// Removes all but the `keep` newest run logs of the folder (newest by the time in their name,
// then by their number). Files not named like run logs stay, and so do the logs that running
// programs hold. Returns how many were removed.
std::size_t prune_log_files(const std::filesystem::path& folder, std::size_t keep);

}  // namespace kelvanor::desk
