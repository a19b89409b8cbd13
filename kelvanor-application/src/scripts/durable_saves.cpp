/*
 * Creates, replaces and deletes library scripts. A replacement writes the new text and a journal
 * with both hashes into a folder of its own, moves the original there, links the new text to the
 * script's path and then deletes the original. The journal is committed before the original moves
 * and removed after it is deleted, so an interrupted save can be recognised from that folder.
 * Replacement needs the LibraryLock from acquire_library_lock, and an opened script travels as a
 * ProtectedScript, its path together with its open handle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "save_steps.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

ApplicationError io(const platform::OsError& error) {
    return application_error_from_io(error);
}

ApplicationError busy(std::string_view message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::expected<platform::FileHandle, ApplicationError> open_library_directory(const fs::path& path) {
    auto folder = platform::open_directory_no_follow(path);
    if (!folder) {
        // Links and paths that are not directories end here; both lie in the path that was given,
        // so they count as invalid arguments and not as I/O errors.
        if (folder.error().code == ELOOP || folder.error().code == ENOTDIR) {
            return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                          "Script directories must not be links."));
        }
        return std::unexpected(protected_open_error(folder.error()));
    }
    return std::move(*folder);
}

ScriptBytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Expects original to be in the save folder already, leaving the script's path free for the link.
// Errors differ in what they leave: an unresolvable path keeps the original in the save folder, a
// failed link tries to put it back, and a failed delete leaves the new script published. Unless
// the original was put back, source and journal stay for recovery.
std::expected<void, ApplicationError> publish_prepared_source(const fs::path& root,
                                                              const fs::path& save_folder,
                                                              const Journal& journal,
                                                              ProtectedScript& original) {
    auto target = resolve_library_script_path(root, journal.path);
    if (!target) {
        return std::unexpected(target.error());
    }
    // A hard link fails if the name is taken, so a file created there since the move is not
    // overwritten. The text also appears whole, as it was finished before.
    if (auto linked = platform::hard_link(save_folder / "source", *target); !linked) {
        std::string outcome;
        // The save files go only when the original is back in place; until then they describe an
        // unfinished save.
        if (move_protected_script(original, *target)) {
            remove_save_files(save_folder);
            outcome = "The original was restored.";
        } else {
            outcome = "The existing file was preserved. Recovery files: " + save_folder.string();
        }
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The script could not be published: " + linked.error().message + ". " + outcome));
    }
    note_save_step(SaveStep::new_script_linked);
    // The original goes only once the new text has the script's name, so up to here both versions
    // are on disk.
    if (auto deleted = delete_protected_script(original); !deleted) {
        return deleted;
    }
    note_save_step(SaveStep::original_deleted);
    remove_save_files(save_folder);
    note_save_step(SaveStep::save_files_removed);
    return {};
}

// The prepared text must still be the journal's `after`.
std::expected<void, ApplicationError> verify_prepared_source(const fs::path& save_folder,
                                                             const Journal& journal) {
    // Read back from disk, not taken from memory, because the file may have changed since it was
    // written.
    auto source = open_recovery_file(save_folder / "source");
    if (!source) {
        return std::unexpected(source.error());
    }
    auto bytes = read_script_source(*source);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (sha256_hex(*bytes) != journal.after) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The prepared script changed. Recovery files were preserved."));
    }
    return {};
}

// Steps 5 to 7 of a replacement: the new text, then the journal, committed
// by linking it to its final name.
std::expected<void, ApplicationError> prepare_save(const fs::path& save_folder,
                                                   const Journal& journal,
                                                   const std::vector<std::uint8_t>& bytes) {
    // The text comes before the journal, so a committed journal has its complete source beside it.
    if (auto written = platform::write_new_file_durably(save_folder / "source", bytes); !written) {
        return std::unexpected(io(written.error()));
    }
    note_save_step(SaveStep::source_written);
    const std::string encoded = encode_journal(journal);
    if (auto written =
            platform::write_new_file_durably(save_folder / "journal.pending", bytes_of(encoded));
        !written) {
        return std::unexpected(io(written.error()));
    }
    note_save_step(SaveStep::journal_pending_written);
    // journal.json appears in one step with its full content, being a second name for a file
    // already written. A partly written journal can exist only under the pending name.
    if (auto linked =
            platform::hard_link(save_folder / "journal.pending", save_folder / "journal.json");
        !linked) {
        return std::unexpected(io(linked.error()));
    }
    note_save_step(SaveStep::journal_committed);
    std::error_code ignored;
    // Both names lead to one file, so dropping this one loses nothing. A failure may be ignored,
    // since remove_save_files tries again.
    fs::remove(save_folder / "journal.pending", ignored);
    return {};
}

}  // namespace

void note_save_step(SaveStep step) {
    if (save_step_reached != nullptr) {
        save_step_reached(step);
    }
}

std::expected<platform::FileHandle, ApplicationError> open_recovery_file(const fs::path& path) {
    auto file = platform::open_read_no_follow(path);
    if (!file) {
        if (file.error().code == ELOOP) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::unavailable, "Script recovery files must not be links."));
        }
        return std::unexpected(protected_open_error(file.error()));
    }
    // Refusing links does not rule out directories or devices, so the kind is checked too. It is
    // asked of the handle, because the path could lead elsewhere by now.
    auto kind = platform::inspect_handle(*file);
    if (!kind) {
        return std::unexpected(io(kind.error()));
    }
    if (*kind != FileKind::regular) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                      "Script recovery files must not be links."));
    }
    return std::move(*file);
}

// decode_journal accepts exactly these four members, so a change here needs the same change there.
std::string encode_journal(const Journal& journal) {
    Json value = Json::object();
    value["version"] = journal.version;
    value["path"] = journal.path;
    value["before"] = journal.before;
    value["after"] = journal.after;
    return telemetry::json::write_json(value);
}

// Gives nullopt for bad JSON and for a missing, extra or mistyped member. It checks the form
// alone: whether the version is supported and the hashes match is left to the caller.
std::optional<Journal> decode_journal(std::string_view text) {
    auto value = telemetry::json::read_json(text);
    if (!value || !value->is_object() || value->size() != 4) {
        return std::nullopt;
    }
    const Json& object = *value;
    const auto version = object.find("version");
    const auto path = object.find("path");
    const auto before = object.find("before");
    const auto after = object.find("after");
    // The tests run left to right, so no member is read before it is known to exist with the right
    // type. Version 255 passes and 256 does not; a negative or fractional number is not unsigned
    // and fails too.
    if (version == object.end() || !version->is_number_unsigned() ||
        version->get<std::uint64_t>() > 255 || path == object.end() || !path->is_string() ||
        before == object.end() || !before->is_string() || after == object.end() ||
        !after->is_string()) {
        return std::nullopt;
    }
    return Journal{version->get<std::uint64_t>(), path->get<std::string>(),
                   before->get<std::string>(), after->get<std::string>()};
}

// Works from the outside in: root, state folder, lock file. The three handles travel in the
// returned LibraryLock, so the caller has to keep that object for as long as it needs the lock.
std::expected<LibraryLock, ApplicationError> acquire_library_lock(const fs::path& root) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error) {
        return std::unexpected(io(platform::os_error(error.value())));
    }
    LibraryLock lock;
    auto held_root = open_library_directory(root);
    if (!held_root) {
        return std::unexpected(held_root.error());
    }
    lock.root = std::move(*held_root);
    lock.state_folder = root / library_state_folder;
    // EEXIST is normal after the first use. The open that follows refuses whatever has that name
    // if it is a link or not a folder.
    if (::mkdir(lock.state_folder.c_str(), platform::new_folder_mode) != 0 && errno != EEXIST) {
        return std::unexpected(io(platform::last_os_error()));
    }
    auto state = open_library_directory(lock.state_folder);
    if (!state) {
        return std::unexpected(state.error());
    }
    lock.state = std::move(*state);
    auto file = platform::open_exclusive_lock(lock.state_folder / "library.lock");
    if (!file) {
        // Another holder is a passing state, so this answer invites a retry, unlike the refusals
        // below.
        if (platform::is_lock_violation(file.error())) {
            return std::unexpected(
                busy("Another script save or library scan is in progress. Retry shortly."));
        }
        if (file.error().code == ELOOP || file.error().code == EISDIR) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::unavailable, "The library coordination file must not be a link."));
        }
        return std::unexpected(io(file.error()));
    }
    // A failed inspection counts as `other` and is refused like a file that is not regular.
    if (platform::inspect_handle(*file).value_or(FileKind::other) != FileKind::regular) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The library coordination file must not be a link."));
    }
    lock.lock_file = std::move(*file);
    return lock;
}

// Linux has no share modes: another editor holding the script open for writing
// does not make our open fail, so the "in use by another editor" refusal only
// comes from a lock held elsewhere; the revision check is what catches a file
// changed behind our back.
ApplicationError protected_open_error(const platform::OsError& error) {
    if (platform::is_lock_violation(error)) {
        return busy(
            "The script or its directory is in use by another editor. Close the file there and "
            "retry.");
    }
    // A script being opened is expected to exist, so its absence is reported as a change on disk
    // and not as a plain I/O error.
    if (platform::is_not_found(error)) {
        return script_changed_on_disk();
    }
    return io(error);
}

std::expected<ProtectedScript, ApplicationError> open_protected_path(const fs::path& file) {
    auto handle = platform::open_read_no_follow(file);
    if (!handle) {
        if (handle.error().code == ELOOP) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments, "The script must be a regular file, not a link."));
        }
        return std::unexpected(protected_open_error(handle.error()));
    }
    auto kind = platform::inspect_handle(*handle);
    if (!kind) {
        return std::unexpected(io(kind.error()));
    }
    // The same check as for recovery files, but here the path is the caller's, so the code is
    // invalid_arguments instead of unavailable.
    if (*kind != FileKind::regular) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "The script must be a regular file, not a link."));
    }
    return ProtectedScript{file, std::move(*handle)};
}

std::expected<ProtectedScript, ApplicationError> open_protected_script(const fs::path& root,
                                                                       std::string_view path) {
    auto file = resolve_library_script_path(root, path);
    if (!file) {
        return std::unexpected(file.error());
    }
    return open_protected_path(*file);
}

std::expected<std::vector<std::uint8_t>, ApplicationError> read_protected_script(
    const ProtectedScript& script) {
    return read_script_source(script.handle);
}

std::expected<void, ApplicationError> move_protected_script(ProtectedScript& script,
                                                            const fs::path& to) {
    if (auto moved = platform::rename_held(script.handle, script.file, to); !moved) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "Cannot move the protected script: " + moved.error().message));
    }
    // Updated only after a successful move, so a later move or delete names the file's present
    // place. publish_prepared_source relies on this when it restores or deletes the original from
    // the save folder.
    script.file = to;
    return {};
}

std::expected<void, ApplicationError> delete_protected_script(ProtectedScript& script) {
    if (auto deleted = platform::delete_held(script.handle, script.file); !deleted) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "Cannot delete this script: " + deleted.error().message));
    }
    return {};
}

// The prepared text is checked while the original is still in place, so a changed source ends the
// save with the library untouched.
std::expected<void, ApplicationError> move_original_and_publish(const fs::path& root,
                                                                const fs::path& save_folder,
                                                                const Journal& journal,
                                                                ProtectedScript& script) {
    if (auto verified = verify_prepared_source(save_folder, journal); !verified) {
        return verified;
    }
    if (auto moved = move_protected_script(script, save_folder / "original"); !moved) {
        return moved;
    }
    note_save_step(SaveStep::original_moved);
    return publish_prepared_source(root, save_folder, journal, script);
}

// Leaves out the move, for an original that is already in the save folder. If it still lay at the
// script's path, the link would fail on the existing name.
std::expected<void, ApplicationError> verify_and_publish(const fs::path& root,
                                                         const fs::path& save_folder,
                                                         const Journal& journal,
                                                         ProtectedScript& original) {
    if (auto verified = verify_prepared_source(save_folder, journal); !verified) {
        return verified;
    }
    return publish_prepared_source(root, save_folder, journal, original);
}

// Removes the source first and keeps the journal if that fails. A source already gone does not
// stop the rest. The file `original` is not touched, so a folder that still holds it cannot be
// removed afterwards.
void remove_save_files(const fs::path& save_folder) {
    std::error_code error;
    fs::remove(save_folder / "source", error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return;  // the journal stays with the text it describes
    }
    fs::remove(save_folder / "journal.json", error);
    fs::remove(save_folder / "journal.pending", error);
}

// A folder that still holds recovery files makes rmdir fail, and it then stays without any error
// being reported.
void remove_save_directory(const fs::path& save_folder) {
    ::rmdir(save_folder.c_str());  // only an empty folder goes
}

// The text is written in full under a temporary name and then linked to the target, so the target
// does not show part of it.
std::expected<ScriptWriteOutcome, ApplicationError> create_library_script(
    const fs::path& root, std::string_view path, std::vector<std::uint8_t> bytes) {
    auto target = resolve_library_script_path(root, path);
    if (!target) {
        return std::unexpected(target.error());
    }
    // An early answer before folders are made. A failed inspection passes as missing here, but the
    // link below still refuses an existing file.
    if (platform::inspect_no_follow(*target).value_or(FileKind::missing) != FileKind::missing) {
        return std::unexpected(script_changed_on_disk());
    }
    const fs::path parent = target->parent_path();
    if (parent.empty()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing script directory"));
    }
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
        return std::unexpected(io(platform::os_error(error.value())));
    }
    // The new folders must not have brought links into the path.
    if (auto again = resolve_library_script_path(root, path); !again) {
        return std::unexpected(again.error());
    }
    // Placed in the target's own folder because a hard link cannot cross file systems; the random
    // part keeps two creations from sharing a name.
    const fs::path temporary = parent / (".kelvanor-" + Uuid::random_v4().to_string() + ".tmp");
    auto written = platform::write_new_file_durably(temporary, bytes);
    // A link, unlike a rename, fails when a file appeared at the target meanwhile.
    auto linked = written ? platform::hard_link(temporary, *target) : written;
    // Runs after success and failure alike: a linked target keeps the content under its own name.
    fs::remove(temporary, error);
    if (!linked) {
        return std::unexpected(platform::is_already_existing(linked.error())
                                   ? script_changed_on_disk()
                                   : io(linked.error()));
    }
    return ScriptWriteOutcome{std::string(path), std::nullopt, share(std::move(bytes))};
}

// The handle opened first serves for reading, moving and deleting. Until the journal is committed,
// a failure cleans up and leaves the script where it was; after that, the save folder is kept for
// recovery unless publishing has cleared it.
std::expected<ScriptWriteOutcome, ApplicationError> replace_library_script(
    const LibraryLock& lock, const fs::path& root, std::string_view path,
    std::string_view expected_revision, std::vector<std::uint8_t> bytes) {
    auto script = open_protected_script(root, path);
    if (!script) {
        return std::unexpected(script.error());
    }
    auto current = read_protected_script(*script);
    if (!current) {
        return std::unexpected(current.error());
    }
    const std::string before = sha256_hex(*current);
    // Compared before anything is written, so an edit made since the caller read the script is
    // refused and not overwritten.
    if (before != expected_revision) {
        return std::unexpected(script_changed_on_disk());
    }
    const fs::path save_folder = lock.state_folder / Uuid::random_v4().to_string();
    // Unlike with the state folder, an existing folder is an error here, so two saves do not mix
    // their files.
    if (::mkdir(save_folder.c_str(), platform::new_folder_mode) != 0) {
        return std::unexpected(io(platform::last_os_error()));
    }
    note_save_step(SaveStep::save_folder_created);
    const Journal journal{1, std::string(path), before, sha256_hex(bytes)};
    if (auto prepared = prepare_save(save_folder, journal, bytes); !prepared) {
        remove_save_files(save_folder);
        std::error_code ignored;
        // remove_save_files returns early if the source cannot be removed, so the pending journal
        // is dropped separately; nothing is committed yet.
        fs::remove(save_folder / "journal.pending", ignored);
        remove_save_directory(save_folder);
        return std::unexpected(prepared.error());
    }
    // Confirms that the save folder is a real directory and not a link before the original moves
    // into it.
    if (auto held = open_library_directory(save_folder); !held) {
        return std::unexpected(held.error());  // committed: recovery finishes it
    }
    auto published = move_original_and_publish(root, save_folder, journal, *script);
    // Runs after a failure too; the folder then goes only if publishing put the original back and
    // removed the save files.
    remove_save_directory(save_folder);
    if (!published) {
        return std::unexpected(published.error());
    }
    return ScriptWriteOutcome{std::string(path), share(std::move(*current)),
                              share(std::move(bytes))};
}

std::expected<ScriptWriteOutcome, ApplicationError> delete_library_script(
    const fs::path& root, std::string_view path,
    std::optional<std::string_view> expected_revision) {
    auto script = open_protected_script(root, path);
    if (!script) {
        return std::unexpected(script.error());
    }
    auto current = read_protected_script(*script);
    if (!current) {
        return std::unexpected(current.error());
    }
    // A deletion without a revision gets the same refusal as a wrong one, so the caller must know
    // the hash of the current text.
    if (!expected_revision || sha256_hex(*current) != *expected_revision) {
        return std::unexpected(script_changed_on_disk());
    }
    if (auto deleted = delete_protected_script(*script); !deleted) {
        return std::unexpected(deleted.error());
    }
    return ScriptWriteOutcome{std::string(path), share(std::move(*current)), std::nullopt};
}

}  // namespace kelvanor::application
