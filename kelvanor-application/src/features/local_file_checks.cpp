/*
 * Implements textual checks on paths and content hashes without opening a file.
 * is_acceptable_local_file builds on is_acceptable_local_path and adds the extension test, so a
 * path has to pass both.
 */
#include "local_file_checks.hpp"

#include <algorithm>
#include <filesystem>

#include "telemetry-lib/telemetry_files/kind_detection.hpp"

namespace kelvanor::application {
namespace {

// C0 controls, DEL and the C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// Network shares and device namespaces are never local files, whatever the
// platform makes of the text.
bool has_network_or_device_prefix(std::string_view path) {
    // The escaped literal is two backslashes, the common start of the share and device forms, so
    // one test covers them.
    return path.starts_with("\\\\");
}

}  // namespace

bool is_acceptable_local_path(const std::string& path) {
    // The length test comes first, which spares an oversized text the scan. What counts as
    // absolute depends on the platform: `C:\a` is absolute on Windows but relative on POSIX
    // systems.
    return path.size() <= local_path_limit && !has_control_character(path) &&
           !has_network_or_device_prefix(path) && std::filesystem::path(path).is_absolute();
}

bool is_acceptable_local_file(const std::string& path,
                              std::initializer_list<std::string_view> extensions) {
    if (!is_acceptable_local_path(path)) {
        return false;
    }
    // Only the path's extension is lowercased, so the entries in `extensions` must already be
    // lowercase.
    const std::string extension = telemetry::lowercase_extension(std::filesystem::path(path));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace kelvanor::application
