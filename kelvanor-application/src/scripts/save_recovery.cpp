// Recovery of interrupted saves: every committed save in .kelvanor-state is
// finished (rolled forward) or reported before a library operation looks at
// the library. An original is deleted only once the new text is in place and
// the original still holds exactly the text the save replaced.
#include <dirent.h>
#include <sys/stat.h>

#include "kelvanor-application/uuid.hpp"
#include "save_steps.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

constexpr std::size_t save_folder_limit = 128;
constexpr std::size_t journal_limit_bytes = 8192;

std::vector<std::string> list_names(const fs::path& folder) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                names.emplace_back(name);
            }
        }
        ::closedir(listing);
    }
    return names;
}

// Whether the save reached its commit point. The look follows links: a link named
// journal.json that leads nowhere is no commit, and one that leads somewhere is refused when
// the journal is opened.
bool journal_present(const fs::path& save_folder) {
    struct stat info {};
    return ::stat((save_folder / "journal.json").c_str(), &info) == 0;
}

std::expected<Journal, ApplicationError> read_journal(const fs::path& save_folder) {
    auto file = open_recovery_file(save_folder / "journal.json");
    if (!file) {
        return std::unexpected(file.error());
    }
    if (platform::file_size(*file).value_or(0) > journal_limit_bytes) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                      "The script save journal is too large."));
    }
    auto bytes = platform::read_from_start(*file, journal_limit_bytes + 1);
    std::optional<Journal> journal;
    if (bytes && bytes->size() <= journal_limit_bytes) {
        journal = decode_journal(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    if (!journal) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "Invalid script save journal; recovery files were preserved."));
    }
    if (journal->version != 1 || journal->path.size() > script_path_limit_bytes) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Unsupported script save journal; recovery files were preserved."));
    }
    return std::move(*journal);
}

// Cleans up after a save whose new text is already in place.
void finish_cleanup(const fs::path& save_folder, const Journal& journal) {
    const fs::path original_path = save_folder / "original";
    if (platform::inspect_no_follow(original_path).value_or(FileKind::other) == FileKind::missing) {
        remove_save_files(save_folder);
        return;
    }
    auto original = open_protected_path(original_path);
    if (!original) {
        return;
    }
    auto bytes = read_protected_script(*original);
    if (bytes && sha256_hex(*bytes) == journal.before && delete_protected_script(*original)) {
        remove_save_files(save_folder);
    }
}

// Step 10: finishes the save or says why it cannot be finished.
std::expected<void, ApplicationError> roll_forward(const fs::path& root,
                                                   const fs::path& save_folder,
                                                   const Journal& journal, const fs::path& target) {
    const fs::path original_path = save_folder / "original";
    const bool original_exists =
        platform::inspect_no_follow(original_path).value_or(FileKind::other) != FileKind::missing;
    auto script = open_protected_path(target);
    if (script) {
        auto bytes = read_protected_script(*script);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        const std::string revision = sha256_hex(*bytes);
        if (revision == journal.after) {
            { [[maybe_unused]] const platform::FileHandle released = std::move(script->handle); }
            finish_cleanup(save_folder, journal);
            return {};
        }
        if (revision == journal.before && !original_exists) {
            return move_original_and_publish(root, save_folder, journal, *script);
        }
        return std::unexpected(script_changed_on_disk());
    }
    const bool missing =
        platform::inspect_no_follow(target).value_or(FileKind::other) == FileKind::missing;
    if (script.error() != script_changed_on_disk() || !missing) {
        return std::unexpected(script.error());
    }
    auto original = open_protected_path(original_path);
    if (!original) {
        return std::unexpected(original.error());
    }
    auto bytes = read_protected_script(*original);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (sha256_hex(*bytes) != journal.before) {
        return std::unexpected(script_changed_on_disk());
    }
    return verify_and_publish(root, save_folder, journal, *original);
}

}  // namespace

std::expected<SaveNotices, ApplicationError> recover_unfinished_saves(const LibraryLock& lock,
                                                                      const fs::path& root) {
    SaveNotices notices;
    std::size_t examined = 0;
    for (const std::string& name : list_names(lock.state_folder)) {
        if (!parse_uuid(name)) {
            continue;  // library.lock and anything else that is not a save
        }
        if (++examined > save_folder_limit) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::limit_exceeded,
                                       "Too many unfinished script saves. Inspect .kelvanor-state "
                                       "in the script library."));
        }
        const fs::path save_folder = lock.state_folder / name;
        auto kind = platform::inspect_no_follow(save_folder);
        if (!kind) {
            return std::unexpected(application_error_from_io(kind.error()));
        }
        if (*kind != FileKind::directory) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::unavailable, "Script recovery directories must not be links."));
        }
        if (!journal_present(save_folder)) {
            // Never committed: the script was never touched. The folder stays as it is until
            // someone removes it.
            continue;
        }
        auto journal = read_journal(save_folder);
        if (!journal) {
            return std::unexpected(journal.error());
        }
        auto target = resolve_library_script_path(root, journal->path);
        if (!target) {
            return std::unexpected(target.error());
        }
        if (auto finished = roll_forward(root, save_folder, *journal, *target); !finished) {
            notices[journal->path] = "Unfinished save: " + finished.error().message +
                                     " Recovery files: " + save_folder.string();
        }
        remove_save_directory(save_folder);
    }
    return notices;
}

}  // namespace kelvanor::application
