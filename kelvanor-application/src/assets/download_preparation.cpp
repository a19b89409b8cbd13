#include "kelvanor-application/assets/download_preparation.hpp"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

ApplicationError not_saved(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Export could not be saved: " + std::string(reason));
}

constexpr std::size_t destination_path_limit = 32'768;

// The folder part of a destination in its canonical form: the checks every
// export and download starts with.
std::expected<std::filesystem::path, ApplicationError> canonical_destination_folder(
    const std::filesystem::path& destination) {
    if (!destination.is_absolute()) {
        return std::unexpected(not_saved("Choose an absolute destination."));
    }
    if (!destination.has_parent_path() || destination.parent_path() == destination) {
        return std::unexpected(not_saved("Missing destination directory."));
    }
    std::error_code error;
    auto folder = std::filesystem::canonical(destination.parent_path(), error);
    if (error) {
        // A folder that does not exist is the system's own "No such file or directory".
        return std::unexpected(not_saved(error.message()));
    }
    return folder;
}

std::filesystem::path new_lease_in(const std::filesystem::path& folder) {
    return folder / (".kelvanor-export-" + Uuid::random_v4().to_string() + ".partial");
}

}  // namespace

std::expected<std::string, ApplicationError> require_export_destination(const Json& arguments) {
    if (arguments.is_object()) {
        const auto found = arguments.find("destination");
        if (found != arguments.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return std::unexpected(
        ApplicationError::make(ErrorCode::invalid_arguments, "Missing export destination."));
}

// Only named: whoever writes the export creates the temporary file itself,
// exclusively, and checks the name where it publishes the file. A missing
// file name is refused there, and so is anything already at the name (a
// file, a folder, a link or a device), which is never replaced or written
// through because the finished file is linked in under a name that must be
// new.
std::expected<PreparedDestination, ApplicationError> prepare_export_destination(
    std::string_view destination) {
    const std::filesystem::path path(destination);
    auto folder = canonical_destination_folder(path);
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    return PreparedDestination{new_lease_in(*folder), *folder / path.filename()};
}

Task<std::expected<PreparedDestination, ApplicationError>> prepare_download(
    asio::thread_pool& pool, std::string destination) {
    using Result = std::expected<PreparedDestination, ApplicationError>;
    auto executor = co_await asio::this_coro::executor;
    // Hop to the pool, prepare there, and come back to the caller's executor.
    co_await asio::post(pool, asio::use_awaitable);
    Result result = [&]() -> Result {
        try {
            return prepare_export_destination(destination);
        } catch (...) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::internal, "Download preparation failed."));
        }
    }();
    co_await asio::post(executor, asio::use_awaitable);
    co_return result;
}

bool is_acceptable_destination(std::string_view destination) {
    if (destination.size() > destination_path_limit || !telemetry::utf8::is_valid(destination)) {
        return false;
    }
    const std::filesystem::path path(destination);
    if (!path.is_absolute() || telemetry::utf8::has_control_characters(destination)) {
        return false;
    }
    const std::string name = path.filename().string();
    return !name.empty() && name.find(':') == std::string::npos && name.back() != '.' &&
           name.back() != ' ';
}

std::expected<std::filesystem::path, ApplicationError> prepare_partial_download_path(
    const std::filesystem::path& destination) {
    // As for exports, the name is checked where the download is published.
    auto folder = canonical_destination_folder(destination);
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    return new_lease_in(*folder);
}

Task<std::expected<std::filesystem::path, ApplicationError>> prepare_partial_download(
    asio::thread_pool& pool, std::filesystem::path destination) {
    using Result = std::expected<std::filesystem::path, ApplicationError>;
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(pool, asio::use_awaitable);
    Result result = [&]() -> Result {
        try {
            return prepare_partial_download_path(destination);
        } catch (...) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::internal, "Download preparation failed."));
        }
    }();
    co_await asio::post(executor, asio::use_awaitable);
    co_return result;
}

std::expected<void, ApplicationError> validate_cloud_resource_id(std::string_view id) {
    bool valid = !id.empty() && id.size() <= 256;
    for (const char c : id) {
        valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-');
    }
    if (!valid) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments,
                                   "Use an exact cloud resource ID returned by the catalog."));
    }
    return {};
}

}  // namespace kelvanor::application
