/*
 * Puts new file content in place through a temporary sibling and a final rename. The create step
 * opens the temporary and wraps its descriptor in a stdio stream, the caller writes to that
 * stream, and commit syncs, closes and renames. A non-null stream_ marks a temporary that abandon
 * must still close and unlink, so moving and committing both clear it.
 */
#include "telemetry_files/kln/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

namespace kelvanor::telemetry::kln {
namespace {

// An error of 0 is reported as EIO, so a failure that left errno unset doesn't read as success.
std::string os_message(int error) {
    return std::strerror(error ? error : EIO);
}

// A replaced file keeps its own permissions; a new file gets what the user's umask allows of
// 0666, as a plain new file would.
constexpr mode_t new_file_permissions = 0666;
constexpr int temporary_name_attempts = 100;

// Empty when the target can't be examined or isn't a regular file. The mask 07777 keeps the set-id
// and sticky bits along with the rwx bits.
std::optional<mode_t> existing_permissions(const std::filesystem::path& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    return std::nullopt;
}

std::string random_suffix() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the terminating NUL: 62 letters give sizeof 63,
    // so the highest index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
    std::string suffix(6, 'x');
    for (char& letter : suffix) {
        letter = letters[pick(generator)];
    }
    return suffix;
}

// Creates a fresh temporary beside the target. Unlike mkstemp, which always makes 0600, the
// kernel applies the umask to 0666, so the finished file reads like any other new file.
std::expected<int, int> open_temporary(const std::filesystem::path& folder, const std::string& stem,
                                       std::string& path) {
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        path = (folder / (stem + random_suffix())).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              new_file_permissions);
        if (fd >= 0) {
            return fd;
        }
        // O_EXCL makes a taken name fail with EEXIST, which is worth another suffix; other errors
        // end the loop at once.
        if (errno != EEXIST) {
            return std::unexpected(errno);
        }
    }
    return std::unexpected(EEXIST);
}

}  // namespace

std::expected<ReplacingFile, std::string> ReplacingFile::create(
    const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    // A bare file name has an empty parent path, which would otherwise put the temporary in the
    // root folder.
    if (folder.empty()) {
        folder = ".";
    }
    std::string pattern;
    const auto opened =
        open_temporary(folder, "." + target.filename().string() + ".kelvanor-", pattern);
    if (!opened) {
        return std::unexpected(os_message(opened.error()));
    }
    const int fd = *opened;
    // The mode given to open is cut by the umask, but fchmod sets it exactly.
    if (const auto kept = existing_permissions(target); kept && ::fchmod(fd, *kept) != 0) {
        // Saved first, since close and unlink may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return std::unexpected(os_message(error));
    }
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return std::unexpected(os_message(error));
    }
    return ReplacingFile(stream, pattern, target);
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)) {}

ReplacingFile::~ReplacingFile() {
    abandon();
}

void ReplacingFile::abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        ::unlink(temporary_.c_str());
    }
}

std::expected<void, std::string> ReplacingFile::commit() {
    if (stream_ == nullptr) {
        return std::unexpected(os_message(EBADF));
    }
    // The stdio buffer must reach the kernel before fsync can cover it, and both come before the
    // rename.
    if (std::fflush(stream_) != 0 || ::fsync(::fileno(stream_)) != 0) {
        const int error = errno;
        abandon();
        return std::unexpected(os_message(error));
    }
    // Cleared before closing because fclose ends the stream even when it fails; from here on,
    // error paths unlink the temporary themselves.
    std::FILE* stream = std::exchange(stream_, nullptr);
    if (std::fclose(stream) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        return std::unexpected(os_message(error));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        return std::unexpected(os_message(error));
    }
    return {};
}

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& target,
                                                       const void* data, std::size_t size) {
    auto file = ReplacingFile::create(target);
    if (!file) {
        return std::unexpected(file.error());
    }
    // On a short write, the destructor of file removes the temporary.
    if (size > 0 && std::fwrite(data, 1, size, file->stream()) != size) {
        return std::unexpected(os_message(errno));
    }
    return file->commit();
}

}  // namespace kelvanor::telemetry::kln
