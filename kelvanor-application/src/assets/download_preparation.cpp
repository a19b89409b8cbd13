#include "kelvanor-application/assets/download_preparation.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/file_destination.hpp"
#include "kelvanor-platform/os_error.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

ApplicationError not_saved(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Export could not be saved: " + std::string(reason));
}

constexpr std::size_t destination_path_limit = 32'768;

ApplicationError destination_exists() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "The destination already exists. Inspect it or choose a new filename; it was not "
        "replaced.");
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

std::expected<PreparedDestination, ApplicationError> prepare_export_destination(
    std::string_view destination, std::string_view extension) {
    const std::filesystem::path path(destination);
    if (!path.is_absolute()) {
        return std::unexpected(not_saved("Choose an absolute destination."));
    }
    if (platform::is_device_or_network_path(path)) {
        return std::unexpected(not_saved("Choose a file on a local disk, not a device or share."));
    }
    if (!path.has_parent_path() || path.parent_path() == path) {
        return std::unexpected(not_saved("Missing destination directory."));
    }
    std::error_code error;
    const auto parent = std::filesystem::canonical(path.parent_path(), error);
    if (error) {
        // A folder that does not exist is the system's own "No such file or directory".
        return std::unexpected(not_saved(error.message()));
    }
    // A folder named with its closing slash: the folder is there, the name is not.
    if (!path.has_filename()) {
        return std::unexpected(not_saved("Missing destination filename."));
    }
    if (path.extension().string() != extension) {
        return std::unexpected(not_saved("Use the " + std::string(extension) + " extension."));
    }
    struct stat info {};
    const auto final_path = parent / path.filename();
    if (::lstat(final_path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return std::unexpected(not_saved("The destination is not a plain file."));
        }
        return std::unexpected(destination_exists());
    }
    // Only named: whoever writes the export creates the file itself, exclusively, so that
    // nothing else can have been put at that name.
    const auto temporary =
        parent / (".kelvanor-export-" + Uuid::random_v4().to_string() + ".partial");
    return PreparedDestination{temporary, final_path};
}

Task<std::expected<PreparedDestination, ApplicationError>> prepare_download(asio::thread_pool& pool,
                                                                            std::string destination,
                                                                            std::string extension) {
    using Result = std::expected<PreparedDestination, ApplicationError>;
    auto executor = co_await asio::this_coro::executor;
    // Hop to the pool, prepare there, and come back to the caller's executor.
    co_await asio::post(pool, asio::use_awaitable);
    Result result = [&]() -> Result {
        try {
            return prepare_export_destination(destination, extension);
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
    if (!destination.is_absolute()) {
        return std::unexpected(not_saved("Choose an absolute destination."));
    }
    if (!destination.has_parent_path() || destination.parent_path() == destination) {
        return std::unexpected(not_saved("Missing destination directory."));
    }
    std::error_code error;
    const auto folder = std::filesystem::canonical(destination.parent_path(), error);
    if (error) {
        return std::unexpected(not_saved(error.message()));
    }
    struct stat info {};
    if (destination.has_filename() &&
        ::lstat((folder / destination.filename()).c_str(), &info) == 0) {
        return std::unexpected(destination_exists());
    }
    return folder / (".kelvanor-export-" + Uuid::random_v4().to_string() + ".partial");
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
