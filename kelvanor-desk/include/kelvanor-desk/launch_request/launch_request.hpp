#pragma once
// What one start of the program, or one request of the system, asks the desktop program to open,
// and its wire form on the launch endpoint: the whole content of one connection, UTF-8 JSON
// without a length prefix.
//
// Compact form (no links, no track): a JSON array of the file paths. Full form otherwise: an
// object with "files", "urls" and "track" (a path or null), in that order, without white space.
// A reader takes the full form first (every key optional, any order, unknown keys skipped, a
// repeated key refused), then the compact one; the second attempt's error is the one reported.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvanor::desk {

struct LaunchRequest {
    std::vector<std::filesystem::path> files{};
    std::vector<std::string> urls{};
    std::optional<std::filesystem::path> track{};

    bool empty() const { return files.empty() && urls.empty() && !track; }
    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

// At most this much of a connection is read; a longer message does not decode.
inline constexpr std::size_t launch_request_size_limit = 131'072;

struct EncodedLaunchRequest {
    std::string bytes;
    // Paths with no UTF-8 form cannot travel and are left out; the caller reports them.
    std::vector<std::filesystem::path> left_out;
};

EncodedLaunchRequest encode_launch_request(const LaunchRequest& request);

std::expected<LaunchRequest, std::string> decode_launch_request(std::string_view bytes);

// Turns the links the system asks the running program to open into a request: `file:` URLs
// become local paths (a host other than "localhost" is refused, as this platform has no UNC
// paths), `kelvanor:` links pass unchanged, anything else is logged and skipped.
LaunchRequest launch_request_from_links(std::span<const std::string> links);

// The request with each relative file and track path taken as lying in `folder` (the folder the
// program was started in) and made absolute, so that an instance started elsewhere, to which the
// request may be handed, opens the same files. "-" and absolute paths stay as they are.
LaunchRequest with_absolute_paths(LaunchRequest request, const std::filesystem::path& folder);

// Whether one of the request's files is a workspace (".kws", in any letter case): a start with
// one opens that workspace instead of restoring the last one.
bool launch_opens_workspace(const LaunchRequest& request);

}  // namespace kelvanor::desk
