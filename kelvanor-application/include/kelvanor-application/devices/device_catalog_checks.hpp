#pragma once

// The checks of a device catalog call made before any network access: the
// device's origins (absolute, direct, on one host, without an API path), the
// device and outing identities and the paging window. Every refusal is
// invalid_arguments with the text given here; nothing reaches the worker.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/devices/absolute_url.hpp"
#include "kelvanor-application/records/device/device_records.hpp"

namespace kelvanor::application {

inline constexpr std::size_t device_origin_limit_bytes = 4096;

// The origin, or the first rule it breaks: "Device origin is too long.", "Use
// an absolute direct device HTTP or HTTPS origin.", the direct-address rule of
// device downloads, "Use a device origin without an API path.".
std::expected<AbsoluteUrl, std::string> parse_device_origin(std::string_view origin);

// Both origins, the export origin on the RPC origin's host ("Device RPC and
// export origins must refer to the same host."), then the expected device
// identity ("Invalid expected device identity.").
std::expected<void, ApplicationError> check_device_address(
    const records::device::catalog::Address& device);

// An outing identity as the device lists it: "Use an outing ID returned by
// device.list_outings.".
std::expected<void, ApplicationError> check_device_catalog_call(
    const records::device::catalog::Inspect& call);

// The paging window: "Use 1–50 results, a valid search/time range and the
// prior catalog SHA-256 when paging.".
std::expected<void, ApplicationError> check_device_catalog_call(
    const records::device::catalog::List& call);

}  // namespace kelvanor::application
