#pragma once

// Reads a whole file into memory in large blocks spread over the cores, so
// that the fresh pages of a big file are first touched side by side.

#include <expected>
#include <filesystem>
#include <string>

namespace kelvanor::telemetry {

// The file's bytes, or the errno of the failure. A file whose size changes
// while it is read, or one whose size the system does not know (a pipe),
// is read again from the start to its end on one thread.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path);

}  // namespace kelvanor::telemetry
