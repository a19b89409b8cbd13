/*
 * Checks the text of an open-editor request: the path has to be in normalized library-relative
 * form and the revision has to look like a SHA-256 hash. A request that fails either test gets the
 * same invalid_arguments error. Neither test looks up the script or compares its content with the
 * hash.
 */
#include "kelvanor-application/records/script_navigation/open_editor_check.hpp"

namespace kelvanor::application::records::script_navigation {
namespace {

constexpr std::size_t sha256_hex_digits = 64;

bool is_normalized_path(std::string_view path) {
    if (path.size() > longest_library_path || path.find('\\') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty component stands for an empty path, a leading or trailing slash, or a doubled
        // one: "a//b" yields "a", then "", and is refused.
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        // After "a/" start is 2, the size of the path; substr accepts that position and gives an
        // empty view, so the next pass refuses the trailing slash.
        start = slash + 1;
    }
}

bool is_sha256_text(std::string_view revision) {
    if (revision.size() != sha256_hex_digits) {
        return false;
    }
    for (const char c : revision) {
        // Upper and lower case digits both pass and the text is not folded, so a later comparison
        // has to allow for case.
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<void, ApplicationError> check_open_editor(const OpenEditor& request) {
    if (!is_normalized_path(request.path) || !is_sha256_text(request.script_revision)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Use a normalized library-relative path and its SHA-256 script revision."));
    }
    return {};
}

}  // namespace kelvanor::application::records::script_navigation
