/*
 * Lists a script library and applies single writes to it. Both entry points take the library lock
 * and run recover_unfinished_saves before their own work, so they act on what recovery leaves
 * behind. The scan walks folders recursively and fills one ScanState; unreadable subfolders and
 * scripts are recorded in the result, while an unreadable root or too many files end it with an
 * error. A write also holds a process-wide mutex and hands over to the create, replace or delete
 * step.
 */
#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "save_steps.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

struct ScanState {
    fs::path root;
    LibraryScan scan;
};

// Falls back to the full path when no relative one can be formed, and gives an empty string for
// the root itself.
std::string relative_or_empty(const fs::path& root, const fs::path& path) {
    return library_relative_path(root, path).value_or(path.string());
}

std::expected<void, ApplicationError> scan_file(ScanState& state, const fs::path& file) {
    if (state.scan.scripts.size() >= library_file_limit) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      "The script library exceeds 10,000 files."));
    }
    auto relative = library_relative_path(state.root, file);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    LibraryScanEntry entry{*relative, file, std::string()};
    auto bytes = read_script_file(file);
    if (bytes) {
        entry.source = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    } else {
        entry.source = bytes.error().message;
        // An oversized script sets this to false although source holds an error message, so the
        // flag alone does not tell whether bytes are present.
        entry.read_failed = bytes.error().code != ErrorCode::limit_exceeded;
    }
    state.scan.scripts.push_back(std::move(entry));
    return {};
}

std::expected<void, ApplicationError> scan_library_folder(ScanState& state,
                                                          const fs::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        const auto error = platform::last_os_error();
        if (folder == state.root) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::unavailable, "Cannot read " + folder.string() + ": " + error.message));
        }
        state.scan.skipped.push_back(relative_or_empty(state.root, folder));
        return {};
    }
    // Names are gathered first so that the listing is closed before the walk goes deeper; nested
    // folders then do not pile up open directory handles.
    std::vector<std::string> names;
    while (true) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            // A listing that broke off reports its folder; what it gave so far is still walked.
            if (errno != 0) {
                state.scan.skipped.push_back(relative_or_empty(state.root, folder));
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        auto kind = platform::inspect_no_follow(path);
        if (!kind) {
            state.scan.skipped.push_back(relative_or_empty(state.root, path));
            continue;
        }
        if (*kind == FileKind::directory) {
            if (is_reserved_library_directory(name)) {
                continue;
            }
            // Errors that come back here, such as the file limit, end the whole scan; an
            // unreadable subfolder has already been put in skipped instead.
            if (auto walked = scan_library_folder(state, path); !walked) {
                return walked;
            }
        } else if (*kind == FileKind::regular && is_script_file_name(name)) {
            if (auto scanned = scan_file(state, path); !scanned) {
                return scanned;
            }
        }
        // Links are never followed and never reported.
    }
    return {};
}

}  // namespace

std::expected<LibraryScan, ApplicationError> scan_script_library(const fs::path& root) {
    auto kind = platform::inspect_no_follow(root);
    if (!kind || *kind == FileKind::missing) {
        return std::unexpected(
            application_error_from_io(kind ? platform::os_error(ENOENT) : kind.error()));
    }
    if (*kind == FileKind::link) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "The script library root must not be a directory link."));
    }
    auto lock = acquire_library_lock(root);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    auto notices = recover_unfinished_saves(*lock, root);
    if (!notices) {
        return std::unexpected(notices.error());
    }
    ScanState state{root, {}};
    if (auto walked = scan_library_folder(state, root); !walked) {
        return std::unexpected(walked.error());
    }
    for (const auto& [path, message] : *notices) {
        // A notice whose script the walk did not find still gets an entry, with the message in
        // place of its source. A path already listed gets no second entry, and its message reaches
        // the caller through notices.
        const bool listed = std::any_of(state.scan.scripts.begin(), state.scan.scripts.end(),
                                        [&](const LibraryScanEntry& e) { return e.path == path; });
        if (listed) {
            continue;
        }
        auto file = resolve_library_script_path(root, path);
        if (!file) {
            return std::unexpected(file.error());
        }
        state.scan.scripts.push_back({path, *file, message});
    }
    // Directory listings come in no fixed order; sorting by path makes the result repeatable.
    std::sort(state.scan.scripts.begin(), state.scan.scripts.end(),
              [](const LibraryScanEntry& a, const LibraryScanEntry& b) { return a.path < b.path; });
    state.scan.notices.assign(notices->begin(), notices->end());
    return std::move(state.scan);
}

// Shared by the whole process and created on first use. write_library_script takes it itself, so a
// thread already holding it must not call that function: a std::mutex cannot be locked twice by
// one thread.
std::mutex& library_edit_lock() {
    static std::mutex lock;
    return lock;
}

// The two optionals choose the action: no bytes deletes, bytes without a revision creates, and
// both together replace. The bytes are tested first, so a missing revision does not turn a delete
// into a create.
std::expected<ScriptWriteOutcome, ApplicationError> write_library_script(
    const fs::path& root, std::string_view path, std::optional<std::string> expected_revision,
    std::optional<std::vector<std::uint8_t>> bytes) {
    std::lock_guard edits(library_edit_lock());
    if (bytes && bytes->size() > script_source_limit_bytes) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, "Script exceeds the source limit."));
    }
    if (auto resolved = resolve_library_script_path(root, path); !resolved) {
        return std::unexpected(resolved.error());
    }
    auto lock = acquire_library_lock(root);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    auto notices = recover_unfinished_saves(*lock, root);
    if (!notices) {
        return std::unexpected(notices.error());
    }
    // Only a notice for this very path blocks the write; notices for other scripts do not.
    if (const auto notice = notices->find(std::string(path)); notice != notices->end()) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, notice->second));
    }
    if (!bytes) {
        return delete_library_script(root, path, expected_revision);
    }
    if (!expected_revision) {
        return create_library_script(root, path, std::move(*bytes));
    }
    return replace_library_script(*lock, root, path, *expected_revision, std::move(*bytes));
}

}  // namespace kelvanor::application
