/*
 * Replaces a file's content so that a reader of the path finds either the old file or the complete
 * new one. The bytes go to a temporary beside the target, are synced, and are then renamed over
 * it. On failure the temporary is removed and the system's message is returned, with the target
 * left as it was.
 */
#include "kelvanor-desk-model/util/write_file_atomically.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "kelvanor-platform/os_error.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

std::string simple_uuid() {
    std::string text = application::Uuid::random_v4().to_string();
    std::erase(text, '-');
    return text;
}

// The temporary is made with the umask's mode, so the file renamed over the target (new or
// replaced) reads like any other new file of the user.
std::expected<void, std::string> write_and_sync(const std::filesystem::path& path,
                                                std::string_view bytes) {
    // O_NOFOLLOW refuses a link at the temporary's path, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          platform::new_file_mode);
    if (fd < 0) {
        return std::unexpected(platform::last_os_error().message);
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // The message is taken before close, which may change errno.
            const auto error = written < 0 ? platform::last_os_error().message
                                           : std::string("failed to write whole buffer");
            ::close(fd);
            return std::unexpected(error);
        }
        // A write may take fewer bytes than offered; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Synced before the rename, so that the target's name is not given to data still waiting to
    // reach the disk.
    if (::fsync(fd) != 0) {
        const auto error = platform::last_os_error().message;
        ::close(fd);
        return std::unexpected(error);
    }
    if (::close(fd) != 0) {
        return std::unexpected(platform::last_os_error().message);
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes) {
    const std::filesystem::path folder = path.parent_path();
    // A bare name such as "a.txt" has an empty parent and is refused.
    if (folder.empty()) {
        return std::unexpected(std::string("the file has no directory"));
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(error.message());
    }
    const std::string name = telemetry::utf8::to_valid_lossy(path.filename().native());
    // The same folder keeps both names on one file system, which rename needs. The random part
    // keeps concurrent writers of one target apart.
    const std::filesystem::path temporary = folder / ("." + name + "." + simple_uuid() + ".tmp");
    auto written = write_and_sync(temporary, bytes);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = std::unexpected(platform::last_os_error().message);
    }
    if (!written) {
        ::unlink(temporary.c_str());  // a failed clean-up changes nothing for the caller
    }
    return written;
}

}  // namespace kelvanor::desk
