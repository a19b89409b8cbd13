/*
 * Shows a file in the desktop's file manager. The path becomes a percent-encoded URI in a request,
 * which gdbus sends as a method call on the session bus. When that does not succeed, the folder
 * holding the file is opened through xdg-open instead. Both programs are waited for, so the caller
 * blocks until they exit.
 */
#include "kelvanor-platform/show_in_folder.hpp"

#include <system_error>

#include "waited_program.hpp"

namespace kelvanor::platform {

namespace {

// The slash is let through too, since it separates the folders in the URI.
bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(const std::filesystem::path& absolute) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // A space (0x20) becomes %20. The bytes are taken as unsigned so that one above 127, such as
    // 0xC3, gives the digit indexes 12 and 3 and not a negative one.
    for (const unsigned char c : absolute.string()) {
        if (unreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 0xF];
        }
    }
    return uri;
}

std::expected<ShowItemsRequest, OsError> show_items_request(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return std::unexpected(os_error(error.value()));
    // For a missing file exists returns false and leaves the error clear, so ENOENT is supplied
    // here.
    if (!std::filesystem::exists(absolute, error))
        return std::unexpected(os_error(error ? error.value() : ENOENT));
    ShowItemsRequest request;
    request.uris.push_back(file_uri(absolute.lexically_normal()));
    return request;
}

std::vector<std::string> show_items_arguments(const ShowItemsRequest& request) {
    // A GVariant text: an array of strings and the startup id, each single-quoted. The URIs are
    // percent-encoded and the startup id is ours, so neither holds a quote or a backslash.
    std::string uris = "[";
    for (std::size_t i = 0; i < request.uris.size(); ++i)
        uris += (i == 0 ? "'" : ", '") + request.uris[i] + "'";
    uris += "]";
    // Each element reaches gdbus as one argument with no shell between, so the quotes are there
    // for its GVariant parser alone.
    return {"call",
            "--session",
            "--timeout",
            "5",
            "--dest",
            request.service,
            "--object-path",
            request.object_path,
            "--method",
            request.method,
            uris,
            "'" + request.startup_id + "'"};
}

std::expected<void, OsError> show_in_folder(const std::filesystem::path& file) {
    auto request = show_items_request(file);
    if (!request)
        return std::unexpected(request.error());
    // A missing gdbus, a failed call and no answer within the five seconds all lead to the
    // fallback below.
    if (exited_cleanly(run_and_wait("gdbus", show_items_arguments(*request))))
        return {};
    std::error_code error;
    return open_folder(std::filesystem::absolute(file, error).parent_path());
}

std::expected<void, OsError> open_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::unexpected(os_error_text("No such folder: " + folder.string()));
    const auto opened = run_and_wait("xdg-open", {folder.string()});
    if (!opened)
        return std::unexpected(opened.error());
    // Here xdg-open did run but reported failure, so there is no system error code to pass on.
    if (!exited_cleanly(opened))
        return std::unexpected(os_error_text("The file manager could not show " + folder.string()));
    return {};
}

}  // namespace kelvanor::platform
