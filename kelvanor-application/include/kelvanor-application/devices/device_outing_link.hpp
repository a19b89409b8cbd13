#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/devices/absolute_url.hpp"

namespace kelvanor::application {

inline constexpr std::size_t device_outing_link_limit = 16'384;
inline constexpr std::size_t device_outing_name_limit = 1024;

// What a device's export link ("kelvanor://open?url=...&format=...&name=...") names: the
// outing's download address on the device, its export format ("kln", or "xkln" with video)
// and its display name.
struct DeviceOutingLink {
    AbsoluteUrl url;
    std::string format;
    std::string name;
};

// Checks a link before anything is downloaded; the error is the text to show the user.
std::expected<DeviceOutingLink, std::string> parse_device_outing_link(std::string_view link);

// A device download address must be a direct http or https address of another machine: a
// host that is not this one, no user name or password, no query and no fragment.
std::expected<void, std::string> check_device_download_address(const AbsoluteUrl& url);

}  // namespace kelvanor::application
