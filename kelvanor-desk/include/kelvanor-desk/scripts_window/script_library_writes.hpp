#pragma once
// Saving and creating scripts of the user's library from the scripts window, off the UI thread,
// through the library's one write entry: a save passes the revision (SHA-256) of the text the
// editor last read or wrote, so a file changed on disk since is refused with "The script changed
// on disk. Reload it before saving, deleting, or restoring it.", never overwritten.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace kelvanor::desk {

// The text written, or the message of the refusal or failure.
std::expected<std::shared_ptr<const std::string>, std::string> save_library_script_text(
    const std::filesystem::path& root, const std::string& path, const std::string& base_text,
    const std::string& text);

struct CreatedScript {
    std::string path;
    std::shared_ptr<const std::string> text;
};

// Creates a new script from `text` through the library's own create: an empty name is
// "math-channel", ".luau" is appended to a name ending in neither ".luau" nor ".lua" in any
// letter case (the name keeps its own case), and a taken name moves to the first free
// "name-2.luau", "name-3.luau", ... The path created, or why nothing was.
std::expected<CreatedScript, std::string> create_library_script_text(
    const std::filesystem::path& root, std::string name, const std::string& text);

}  // namespace kelvanor::desk
