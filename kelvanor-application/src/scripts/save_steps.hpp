#pragma once

// The steps of a durable replacement that the save itself and the recovery of
// an interrupted save share.

#include "kelvanor-application/scripts/library_writes.hpp"

namespace kelvanor::application {

struct Journal {
    std::uint64_t version = 1;
    std::string path;
    std::string before;
    std::string after;
};

std::string encode_journal(const Journal& journal);
// All four members, no others, version within 0..255.
std::optional<Journal> decode_journal(std::string_view text);

// A script file held open while it is changed; `file` follows the moves.
struct ProtectedScript {
    std::filesystem::path file;
    platform::FileHandle handle;
};

ApplicationError protected_open_error(const platform::OsError& error);
// Opens a file of a save folder, which must be a regular file and not a link.
std::expected<platform::FileHandle, ApplicationError> open_recovery_file(
    const std::filesystem::path& path);
std::expected<ProtectedScript, ApplicationError> open_protected_path(
    const std::filesystem::path& file);
std::expected<ProtectedScript, ApplicationError> open_protected_script(
    const std::filesystem::path& root, std::string_view path);
std::expected<std::vector<std::uint8_t>, ApplicationError> read_protected_script(
    const ProtectedScript& script);
std::expected<void, ApplicationError> move_protected_script(ProtectedScript& script,
                                                            const std::filesystem::path& to);
std::expected<void, ApplicationError> delete_protected_script(ProtectedScript& script);

std::expected<void, ApplicationError> move_original_and_publish(
    const std::filesystem::path& root, const std::filesystem::path& save_folder,
    const Journal& journal, ProtectedScript& script);
std::expected<void, ApplicationError> verify_and_publish(const std::filesystem::path& root,
                                                         const std::filesystem::path& save_folder,
                                                         const Journal& journal,
                                                         ProtectedScript& original);
void remove_save_files(const std::filesystem::path& save_folder);
void remove_save_directory(const std::filesystem::path& save_folder);

void note_save_step(SaveStep step);

}  // namespace kelvanor::application
