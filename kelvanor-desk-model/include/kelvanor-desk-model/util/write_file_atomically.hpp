#pragma once
// Writes a file so that a crash never leaves half of it: the bytes go to a temporary file in the
// same folder (".<name>.<uuid>.tmp"), which is flushed to the disk and renamed over the target.
// On failure the target is the old file or none, and no temporary file is left behind. The
// written file, new or replacing an older one, has the mode the user's umask allows of 0666.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvanor::desk {

// The error is the system's text of the first step that failed, or "the file has no directory".
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes);

}  // namespace kelvanor::desk
