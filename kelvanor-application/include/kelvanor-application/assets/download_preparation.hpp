#pragma once

#include <asio/thread_pool.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {

// The `destination` of an export's arguments: present only as a JSON string.
std::expected<std::string, ApplicationError> require_export_destination(const Json& arguments);

// A destination checked and readied for writing: the name of the temporary
// file beside the final file, which the writer creates (exclusively) and
// publishes under the final name once complete.
struct PreparedDestination {
    std::filesystem::path temporary;
    std::filesystem::path final_path;
};

// Checks an assistant-given destination and names its temporary file
// `.kelvanor-export-<uuid>.partial` in the canonical parent folder, creating
// nothing. Refused, `unavailable` "Export could not be saved: " with "Choose
// an absolute destination.", "Missing destination directory." or the
// system's text when the folder cannot be resolved. The file name is left to
// whoever publishes the export, which refuses a missing name and anything
// already at it. Blocking.
std::expected<PreparedDestination, ApplicationError> prepare_export_destination(
    std::string_view destination);

// The same on the blocking pool, so the service's tasks never wait on disk;
// internal "Download preparation failed." when the step itself fails.
Task<std::expected<PreparedDestination, ApplicationError>> prepare_download(
    asio::thread_pool& pool, std::string destination);

// A destination an assistant may name for a new file: at most 32,768 bytes,
// absolute, no control character (U+0000-U+001F, U+007F-U+009F), a final name
// that is valid text, not empty, without a colon and not ending in a full
// stop or a space.
bool is_acceptable_destination(std::string_view destination);

// The partial file a worker writes before the destination is claimed: the
// canonical parent folder joined with `.kelvanor-export-<uuid>.partial`.
// Nothing is created. The same refusals as prepare_export_destination; the
// name is left to whoever writes the download, which claims it exclusively.
// Blocking.
std::expected<std::filesystem::path, ApplicationError> prepare_partial_download_path(
    const std::filesystem::path& destination);

// The same on the blocking pool; internal "Download preparation failed." when
// the step itself fails.
Task<std::expected<std::filesystem::path, ApplicationError>> prepare_partial_download(
    asio::thread_pool& pool, std::filesystem::path destination);

// 1 to 256 ASCII letters, digits, underscores or hyphens.
std::expected<void, ApplicationError> validate_cloud_resource_id(std::string_view id);

}  // namespace kelvanor::application
