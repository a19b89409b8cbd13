/*
 * Wraps POSIX file calls so that a caller can open a file, look at it through the descriptor, and
 * later rename or delete it by name only if that name still refers to the same file. A FileHandle
 * owns its descriptor, and a lock taken here lasts as long as that handle stays open. Failures
 * come back as OsError values, which the small predicates sort into locked, not found and already
 * existing. Changes to folder entries are followed by a flush of the folders they touch.
 */
#include "kelvanor-platform/held_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "kelvanor-platform/new_file_modes.hpp"

namespace kelvanor::platform {
namespace {

FileKind kind_of(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(info.st_mode)) {
        return FileKind::directory;
    }
    if (S_ISLNK(info.st_mode)) {
        return FileKind::link;
    }
    // Sockets, pipes and devices end here.
    return FileKind::other;
}

std::expected<FileHandle, OsError> open_with(const std::filesystem::path& path, int flags,
                                             mode_t mode = 0) {
    // O_CLOEXEC keeps the descriptor out of programs started later. The mode counts only together
    // with O_CREAT, and the umask can narrow it further.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    return FileHandle(fd);
}

// The name must still refer to the held file.
std::expected<void, OsError> check_same_file(const FileHandle& file,
                                             const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    // lstat looks at the name itself, so a link does not match even when it points to the held
    // file. A file that open_read reached through a link therefore fails this check against the
    // link's path.
    if (::fstat(file.fd(), &held) != 0 || ::lstat(path.c_str(), &named) != 0) {
        return std::unexpected(last_os_error());
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        // Another file has taken the name, so the held one counts as gone from there: is_not_found
        // answers true, just as for a name that vanished.
        return std::unexpected(os_error(ENOENT));
    }
    return {};
}

}  // namespace

// The source is left at -1, which the destructor skips, so one descriptor is closed once.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number, to be
    // closed a second time later.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<FileKind, OsError> inspect_no_follow(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there
        // either. Both codes are an answer here, not a failure.
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileKind::missing;
        }
        return std::unexpected(last_os_error());
    }
    return kind_of(info);
}

std::expected<FileMetadata, OsError> metadata_no_follow(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // A missing path is a success with default metadata, so callers have to look at the
            // kind before they use the time.
            return FileMetadata{};
        }
        return std::unexpected(last_os_error());
    }
    // The time is built at full nanosecond precision first; the cast below is explicit because
    // system_clock may tick more coarsely.
    const auto since_epoch =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return FileMetadata{
        .kind = kind_of(info),
        .last_write = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch))};
}

// Asks the descriptor, not a path, so the answer stays about the opened file even if its name has
// since been given to another.
std::expected<FileKind, OsError> inspect_handle(const FileHandle& file) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) {
        return std::unexpected(last_os_error());
    }
    return kind_of(info);
}

std::expected<FileHandle, OsError> open_directory_no_follow(const std::filesystem::path& path) {
    // O_DIRECTORY makes the open fail for anything but a folder. O_NOFOLLOW refuses a link only as
    // the last part of the path; links in the parents are still followed.
    return open_with(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

std::expected<FileHandle, OsError> open_read_no_follow(const std::filesystem::path& path) {
    // Opening a named pipe for reading would otherwise wait until a writer comes. With O_NONBLOCK
    // the open returns, and inspect_handle can then tell what was opened.
    return open_with(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

std::expected<FileHandle, OsError> open_read(const std::filesystem::path& path) {
    return open_with(path, O_RDONLY | O_NONBLOCK);
}

std::expected<FileHandle, OsError> open_exclusive_lock(const std::filesystem::path& path) {
    auto file = open_with(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!file) {
        return file;
    }
    if (::flock(file->fd(), LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes a held lock fail at once, which is_lock_violation recognises. The error is
        // read before the handle's destructor closes the file, as close may change errno.
        return std::unexpected(last_os_error());
    }
    return file;
}

bool is_lock_violation(const OsError& error) {
    // The two codes are equal on Linux, but POSIX lets them differ.
    return error.code == EWOULDBLOCK || error.code == EAGAIN;
}

bool is_not_found(const OsError& error) {
    // Narrower than inspect_no_follow, which also takes ENOTDIR for missing.
    return error.code == ENOENT;
}

bool is_already_existing(const OsError& error) {
    // Creating with O_EXCL, linking, and renaming with RENAME_NOREPLACE report a taken name with
    // this same code.
    return error.code == EEXIST;
}

// Reads until the end of the file or until limit bytes are in. A longer file is cut at limit
// without an error, so a caller who must notice that has to allow for more than it will accept.
std::expected<std::vector<std::uint8_t>, OsError> read_from_start(const FileHandle& file,
                                                                  std::size_t limit,
                                                                  std::size_t expected_size) {
    std::vector<std::uint8_t> bytes;
    // One byte past the expected size shows at once whether the file grew.
    std::size_t chunk = expected_size > 0 ? expected_size + 1 : 65'536;
    while (bytes.size() < limit) {
        // With an expected size of 100 and a limit of 1000 the first read asks for 101 bytes. If
        // it gets 100, the next asks for 202, gets 0 and ends the loop.
        const std::size_t want = std::min(chunk, limit - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        // pread takes its own offset and leaves the descriptor's position alone, so repeated calls
        // each begin at byte 0.
        const ssize_t got = ::pread(file.fd(), bytes.data() + at, want, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(at);
                continue;
            }
            return std::unexpected(last_os_error());
        }
        // A read may return less than asked; the unused tail goes, so that the size is again the
        // offset of the next read.
        bytes.resize(at + static_cast<std::size_t>(got));
        if (got == 0) {
            break;
        }
        // Doubling keeps the number of calls low for large files; the cap of 4 MiB bounds the
        // memory added at each step.
        chunk = std::min<std::size_t>(chunk * 2, 4 << 20);
    }
    return bytes;
}

std::expected<std::uint64_t, OsError> file_size(const FileHandle& file) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) {
        return std::unexpected(last_os_error());
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<void, OsError> write_new_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes) {
    // O_EXCL makes this fail with EEXIST when the name is taken, so an existing file is not
    // overwritten. An empty span still creates an empty file.
    auto file = open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, new_file_mode);
    if (!file) {
        return std::unexpected(file.error());
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(file->fd(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_os_error());
        }
        // A write may take only part: after 6 of 10 bytes the next call starts at offset 6 with 4
        // left.
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(file->fd()) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

void flush_directory(const std::filesystem::path& path) {
    if (auto folder = open_directory_no_follow(path)) {
        ::fsync(folder->fd());  // best effort: the change itself already happened
    }
}

std::expected<void, OsError> hard_link(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        return std::unexpected(last_os_error());
    }
    // Only the folder of the new name gains an entry, so the source's folder needs no flush.
    flush_directory(to.parent_path());
    return {};
}

std::expected<void, OsError> rename_held(const FileHandle& file, const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
    if (to.empty()) {
        return std::unexpected(os_error_text("cannot make an empty path absolute"));
    }
    // The rename works on names, so the name must first be shown to still mean the held file.
    if (auto same = check_same_file(file, from); !same) {
        return same;
    }
    // Never over an existing file: a file that appeared at the target meanwhile is someone's
    // and stays as it is.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL) {
            return std::unexpected(last_os_error());
        }
        // A file system without the flag: a link refuses an existing target just the same.
        if (::link(from.c_str(), to.c_str()) != 0 || ::unlink(from.c_str()) != 0) {
            return std::unexpected(last_os_error());
        }
    }
    // A move between folders changes both of them, one losing the entry and the other gaining it.
    flush_directory(from.parent_path());
    flush_directory(to.parent_path());
    return {};
}

std::expected<void, OsError> delete_held(const FileHandle& file,
                                         const std::filesystem::path& path) {
    if (auto same = check_same_file(file, path); !same) {
        return same;
    }
    // Only the name goes now; the contents stay readable through the handle until the file's last
    // descriptor and link are gone.
    if (::unlink(path.c_str()) != 0) {
        return std::unexpected(last_os_error());
    }
    flush_directory(path.parent_path());
    return {};
}

}  // namespace kelvanor::platform
