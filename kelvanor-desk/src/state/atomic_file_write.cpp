/*
 * Replaces a file's content by writing the bytes to a uniquely named hidden sibling, flushing it
 * to disk and renaming it over the target, so that a reader of the target path finds the old
 * content or the new and not a mix. A failed step comes back as text naming that step, and the
 * temporary file is then unlinked.
 */
#include "kelvanor-desk/state/atomic_file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {
namespace {

std::string os_message(std::string_view step) {
    return std::string(step) + ": " + std::strerror(errno);
}

// Shares the target's directory because rename cannot move a file across filesystems.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    const std::string name = "." + target.filename().string() + "." +
                             application::Uuid::random_v4().to_string() + ".tmp";
    return target.parent_path() / name;
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal stopped the call before it took any byte, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return std::unexpected(os_message("write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0)
        return std::unexpected(os_message("flush"));
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes) {
    const auto temporary = temporary_beside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(os_message("create " + temporary.string()));
    auto written = write_all(fd, bytes);
    // The descriptor is closed even after a failed write, but a close error does not replace the
    // earlier one.
    if (::close(fd) != 0 && written)
        written = std::unexpected(os_message("close"));
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0)
        written = std::unexpected(os_message("rename"));
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

}  // namespace kelvanor::desk
