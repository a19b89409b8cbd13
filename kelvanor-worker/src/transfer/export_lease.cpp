/*
 * Checks a destination and its staging path as a pair and returns the destination with its
 * directory resolved. The destination's directory is resolved first, because both the staging path
 * and the final name are checked against it.
 */
#include "export_lease.hpp"

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace fs = std::filesystem;

constexpr std::string_view prefix = ".kelvanor-export-";
constexpr std::string_view suffix = ".partial";

ApplicationError not_saved(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Export could not be saved: " + std::string(reason));
}

bool is_lease_name(const std::string& name) {
    // The length test keeps the subtraction below from wrapping around. Prefix and suffix take 17
    // and 8 characters, so a name of 25 leaves an empty middle for parse_uuid to judge.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view middle =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return application::parse_uuid(middle).has_value();
}

}  // namespace

std::expected<ExportLease, ApplicationError> check_export_lease(const fs::path& destination,
                                                                const fs::path& temporary) {
    if (!destination.is_absolute()) {
        return std::unexpected(not_saved("Choose an absolute destination."));
    }
    // The root directory is its own parent, so "/" is refused here.
    if (!destination.has_parent_path() || destination.parent_path() == destination) {
        return std::unexpected(not_saved("Missing destination directory."));
    }
    std::error_code error;
    // Fails if the directory does not exist, and resolves links so that two spellings of one
    // directory compare equal below.
    const fs::path directory = fs::canonical(destination.parent_path(), error);
    if (error) {
        return std::unexpected(not_saved(error.message()));
    }
    if (!destination.has_filename()) {
        return std::unexpected(not_saved("Missing destination filename."));
    }
    // A bare staging filename gives an empty parent, which never equals the resolved directory and
    // is refused.
    const fs::path temporary_parent =
        temporary.has_parent_path() ? fs::canonical(temporary.parent_path(), error) : fs::path();
    if (!is_lease_name(temporary.filename().string()) || error || temporary_parent != directory) {
        return std::unexpected(not_saved("Invalid application download lease."));
    }
    const fs::path final_path = directory / destination.filename();
    // Does not follow a link, so even a dangling link counts as an existing destination. A missing
    // file is the wanted case, so that error is let through.
    const fs::file_status status = fs::symlink_status(final_path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(not_saved(error.message()));
    }
    if (fs::exists(status)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The destination already exists. Inspect it or choose a new filename; it was not "
            "replaced."));
    }
    return ExportLease{final_path, temporary};
}

}  // namespace kelvanor::worker
