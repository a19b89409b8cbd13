#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvanor::desk {

// Replaces the file at `target` with `bytes`: they go to a temporary file in the same folder
// (named ".<file name>.<random UUID>.tmp"), which is written in full, flushed to disk and then
// renamed over the target. On any failure the temporary file is removed and an existing target
// stays exactly as it was. The error is the operating system's message.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes);

}  // namespace kelvanor::desk
