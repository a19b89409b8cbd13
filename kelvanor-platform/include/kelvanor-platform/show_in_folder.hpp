#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-platform/os_error.hpp"

// Showing a file in the desktop's file manager with the file selected, and opening a folder. Linux
// form: the freedesktop file manager interface's ShowItems call on the session bus; where no file
// manager answers it, the file's folder is opened with the desktop's opener (xdg-open), without the
// selection.
namespace kelvanor::platform {

struct ShowItemsRequest {
    std::string service = "org.freedesktop.FileManager1";
    std::string object_path = "/org/freedesktop/FileManager1";
    std::string method = "org.freedesktop.FileManager1.ShowItems";
    std::vector<std::string> uris;
    std::string startup_id;
};

// The file: URI of an absolute path, every byte outside the unreserved characters and "/"
// percent-encoded, so no name can end the quoted text it is sent in.
std::string file_uri(const std::filesystem::path& absolute);

// The request for an existing file (made absolute); a missing file is refused with the system's
// error, so nothing is asked of the desktop for it.
std::expected<ShowItemsRequest, OsError> show_items_request(const std::filesystem::path& file);

// The arguments of the session-bus call tool (gdbus) that sends the request.
std::vector<std::string> show_items_arguments(const ShowItemsRequest& request);

// Sends the request and waits for the answer (at most a few seconds); when it fails, opens the
// file's folder instead. Blocks: run it away from the UI thread.
std::expected<void, OsError> show_in_folder(const std::filesystem::path& file);

// Opens an existing folder with the desktop's opener (xdg-open); a missing folder is refused
// before anything is started. Blocks: run it away from the UI thread.
std::expected<void, OsError> open_folder(const std::filesystem::path& folder);

}  // namespace kelvanor::platform
