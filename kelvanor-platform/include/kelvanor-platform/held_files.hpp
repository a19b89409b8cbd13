#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "kelvanor-platform/os_error.hpp"

// Files and folders held open while they are changed, the exclusive lock
// file, durable new files and hard links.
//
// Linux form: a held file or folder is an open descriptor taken without
// following links. Unlike a handle opened without delete sharing, it does not
// stop another program from renaming or deleting the name meanwhile, and a
// move or delete goes through the name, not the descriptor. Each one checks
// first that the name still refers to the held file (same device and inode);
// the window between that check and the rename or unlink remains, so a
// program swapping the file in exactly that moment is not detected.
namespace kelvanor::platform {

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

enum class FileKind : std::uint8_t { missing, regular, directory, link, other };

// What the path names, without following a link at its end.
std::expected<FileKind, OsError> inspect_no_follow(const std::filesystem::path& path);
// The kind of an open file.
std::expected<FileKind, OsError> inspect_handle(const FileHandle& file);

struct FileMetadata {
    FileKind kind = FileKind::missing;
    std::chrono::system_clock::time_point last_write{};
};
// What the path names and when it was last written, both of the name itself: a link's own
// time, never its target's. A missing path is no error: its kind is `missing`.
std::expected<FileMetadata, OsError> metadata_no_follow(const std::filesystem::path& path);

std::expected<FileHandle, OsError> open_directory_no_follow(const std::filesystem::path& path);
std::expected<FileHandle, OsError> open_read_no_follow(const std::filesystem::path& path);
std::expected<FileHandle, OsError> open_read(const std::filesystem::path& path);
// Opens or creates the file and locks it exclusively without waiting; a lock
// held elsewhere (in any process, or by another open in this one) fails with
// an error that `is_lock_violation` recognises. The lock ends with the handle. A file made here
// is the owner's alone whatever the umask: anyone who could open it could hold the lock.
std::expected<FileHandle, OsError> open_exclusive_lock(const std::filesystem::path& path);
bool is_lock_violation(const OsError& error);
bool is_not_found(const OsError& error);
bool is_already_existing(const OsError& error);

// Up to `limit` bytes from the first byte on; `expected_size` (the size the
// file reported) sizes the buffer, so a small file costs no large allocation.
std::expected<std::vector<std::uint8_t>, OsError> read_from_start(const FileHandle& file,
                                                                  std::size_t limit,
                                                                  std::size_t expected_size = 0);
std::expected<std::uint64_t, OsError> file_size(const FileHandle& file);

// Creates the file (it must not exist) with the mode the umask allows, writes every byte and
// flushes it to disk.
std::expected<void, OsError> write_new_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes);
// Flushes a folder's entries (a rename or link into it) to disk.
void flush_directory(const std::filesystem::path& path);
std::expected<void, OsError> hard_link(const std::filesystem::path& from,
                                       const std::filesystem::path& to);
// Renames or deletes `path` when it still names the held file. A rename never replaces a
// file at the target (EEXIST), and an empty target is refused.
std::expected<void, OsError> rename_held(const FileHandle& file, const std::filesystem::path& from,
                                         const std::filesystem::path& to);
std::expected<void, OsError> delete_held(const FileHandle& file, const std::filesystem::path& path);

}  // namespace kelvanor::platform
