/*
 * Gives a file one resolved path, whatever links led to it, and compares content revisions given
 * as text.
 */
#include "kelvanor-analysis-core/imports/file_identity.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kelvanor::analysis {

std::expected<std::string, std::error_code> canonical_file_path(const std::string& path) {
    // O_PATH needs no read permission on the file and does not open its content; the kernel's link
    // for the descriptor then names the resolved target.
    const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0) {
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(handle);
    if (length < 0) {
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    // readlink cuts a long target silently, so a full buffer may be truncated and is refused; 4095
    // bytes is the longest path accepted.
    if (static_cast<std::size_t>(length) >= target.size()) {
        return std::unexpected(std::make_error_code(std::errc::filename_too_long));
    }
    return std::string(target.data(), static_cast<std::size_t>(length));
}

bool same_revision(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Folds ASCII letters only, independent of locale, so "AB12" matches "ab12".
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvanor::analysis
