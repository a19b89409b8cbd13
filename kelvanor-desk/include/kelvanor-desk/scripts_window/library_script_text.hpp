#pragma once
// Reading one script of the library as text, for opening it in an editor and for reloading an
// open one. Runs off the UI thread.

#include <expected>
#include <filesystem>
#include <string>

namespace kelvanor::desk {

// The text of the library-relative `path` under `root`, or the failure's own message: the
// library's refusal of the path, the file system's text, or the source limit's.
std::expected<std::string, std::string> read_library_script_text(const std::filesystem::path& root,
                                                                 const std::string& path);

}  // namespace kelvanor::desk
