#pragma once

#include <map>
#include <mutex>
#include <variant>

#include "kelvanor-application/scripts/library_paths.hpp"

// Crash-safe changes to the script library, one library operation at a time
// across every process of the user. A replacement never overwrites a script in
// place: the new text waits in a save folder under .kelvanor-state with a
// committed journal, the old file moves into that folder, and the new file is
// linked into place. Whatever step a crash interrupts, the next scan or write
// finishes the save (it rolls forward) or reports it as a notice; the old text
// or the new one is always somewhere on disk.
namespace kelvanor::application {

inline constexpr const char* library_state_folder = ".kelvanor-state";

// Held for one library operation; the lock ends with the process, so a crash
// leaves no stale lock.
struct LibraryLock {
    std::filesystem::path state_folder;
    platform::FileHandle root;
    platform::FileHandle state;
    platform::FileHandle lock_file;
};

// busy "Another script save or library scan is in progress. Retry shortly."
// while another operation holds it.
std::expected<LibraryLock, ApplicationError> acquire_library_lock(
    const std::filesystem::path& root);

struct ScriptWriteOutcome {
    std::string path;
    std::optional<ScriptBytes> previous;  // none for a new script
    std::optional<ScriptBytes> current;   // none after a delete
};

// The caller holds the lock.
std::expected<ScriptWriteOutcome, ApplicationError> create_library_script(
    const std::filesystem::path& root, std::string_view path, std::vector<std::uint8_t> bytes);
std::expected<ScriptWriteOutcome, ApplicationError> replace_library_script(
    const LibraryLock& lock, const std::filesystem::path& root, std::string_view path,
    std::string_view expected_revision, std::vector<std::uint8_t> bytes);
std::expected<ScriptWriteOutcome, ApplicationError> delete_library_script(
    const std::filesystem::path& root, std::string_view path,
    std::optional<std::string_view> expected_revision);

// Library path to the text of a save that could not be finished.
using SaveNotices = std::map<std::string, std::string>;

// Finishes or reports every committed save left in .kelvanor-state.
std::expected<SaveNotices, ApplicationError> recover_unfinished_saves(
    const LibraryLock& lock, const std::filesystem::path& root);

// Held around every write of the one write entry below, so the writes of one process (the
// views' edits, the assistant's, undo and redo) wait for each other instead of meeting the
// library lock's busy refusal.
std::mutex& library_edit_lock();

// The one write entry, taking the lock and recovering first: bytes without an
// expected revision create, bytes with one replace, no bytes delete.
std::expected<ScriptWriteOutcome, ApplicationError> write_library_script(
    const std::filesystem::path& root, std::string_view path,
    std::optional<std::string> expected_revision, std::optional<std::vector<std::uint8_t>> bytes);

struct LibraryScanEntry {
    std::string path;
    std::filesystem::path file;
    std::variant<ScriptBytes, std::string> source;  // the bytes, or why they could not be read
    // The message is the file's own read error, not a refusal (the source limit, a stuck save).
    bool read_failed = false;
};

struct LibraryScan {
    std::vector<LibraryScanEntry> scripts;  // by path, byte order
    std::vector<std::string> skipped;
    std::vector<std::pair<std::string, std::string>> notices;
};

inline constexpr std::size_t library_file_limit = 10'000;

std::expected<LibraryScan, ApplicationError> scan_script_library(const std::filesystem::path& root);

// The steps of a replacement, in order.
enum class SaveStep : std::uint8_t {
    save_folder_created,
    source_written,
    journal_pending_written,
    journal_committed,
    original_moved,
    new_script_linked,
    original_deleted,
    save_files_removed,
};
// Called as each step is done when a program links a definition in: the crash tests end the
// process there to show that every step is recoverable. The programs define none, and a save
// then runs its steps without a call.
[[gnu::weak]] void save_step_reached(SaveStep step);

}  // namespace kelvanor::application
