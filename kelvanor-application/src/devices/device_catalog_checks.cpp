/*
 * Validates the device address and arguments of catalog calls by their form alone, keeping no
 * state between calls. Both call overloads check the address first and their own arguments after
 * it, and the first failure is what the caller gets. Each origin goes through the same address
 * rules as a download link, with the added rule that it carries no path. Origin parsing reports
 * plain text, which the address check wraps as an invalid-arguments error.
 */
#include "kelvanor-application/devices/device_catalog_checks.hpp"

#include <algorithm>
#include <variant>

#include "kelvanor-application/devices/device_outing_link.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

namespace dc = records::device::catalog;

constexpr std::size_t identity_limit = 128;
constexpr std::uint64_t catalog_offset_limit = 4096;
constexpr std::uint64_t catalog_page_limit = 50;
constexpr std::size_t search_limit_bytes = 256;

// 1 to 128 ASCII letters, digits, "_" or "-": what a device names its outings and itself by.
bool is_device_identity(std::string_view text) {
    return !text.empty() && text.size() <= identity_limit &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

// Exactly 64 hex digits, the 32 bytes of a SHA-256, in either letter case; empty text fails on its
// size.
bool is_hex_digest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The same host: the same kind (name, IPv4 or IPv6 address) and the same value. Addresses
// compare by their bytes, since one address has many spellings ("10.0.0.5", "167772165",
// "[fd00::5]", "[fd00:0::5]"); names compare as the parser lower-cased them.
bool same_host(const AbsoluteUrl& a, const AbsoluteUrl& b) {
    if (a.address != b.address) {
        return false;
    }
    return !std::holds_alternative<std::monostate>(a.address) || a.host == b.host;
}

}  // namespace

std::expected<AbsoluteUrl, std::string> parse_device_origin(std::string_view origin) {
    if (origin.size() > device_origin_limit_bytes) {
        return std::unexpected("Device origin is too long.");
    }
    auto url = parse_absolute_url(origin);
    if (!url) {
        return std::unexpected("Use an absolute direct device HTTP or HTTPS origin.");
    }
    if (auto direct = check_device_download_address(*url); !direct) {
        return std::unexpected(std::move(direct.error()));
    }
    if (!url->path.empty() && url->path != "/") {
        return std::unexpected("Use a device origin without an API path.");
    }
    return url;
}

std::expected<void, ApplicationError> check_device_address(const dc::Address& device) {
    auto rpc = parse_device_origin(device.rpc_origin);
    if (!rpc) {
        return std::unexpected(ApplicationError::invalid_arguments(rpc.error()));
    }
    if (device.export_origin) {
        auto exports = parse_device_origin(*device.export_origin);
        if (!exports) {
            return std::unexpected(ApplicationError::invalid_arguments(exports.error()));
        }
        if (!same_host(*rpc, *exports)) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Device RPC and export origins must refer to the same host."));
        }
    }
    if (device.expected_device_id && !is_device_identity(*device.expected_device_id)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Invalid expected device identity."));
    }
    return {};
}

std::expected<void, ApplicationError> check_device_catalog_call(const dc::Inspect& call) {
    if (auto address = check_device_address(call.device); !address) {
        return address;
    }
    if (!is_device_identity(call.outing)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use an outing ID returned by device.list_outings."));
    }
    return {};
}

std::expected<void, ApplicationError> check_device_catalog_call(const dc::List& call) {
    if (auto address = check_device_address(call.device); !address) {
        return address;
    }
    // The limit counts bytes, not characters, so 128 two-byte letters already fill it. An absent
    // search passes.
    const bool search_ok = !call.search || (call.search->size() <= search_limit_bytes &&
                                            !telemetry::utf8::has_control_characters(*call.search));
    // Equal bounds pass, and a range with only one bound has nothing to compare.
    const bool range_ok =
        !call.start_after || !call.start_before || *call.start_before >= *call.start_after;
    // Only the form of the revision is tested here, not whether it matches a catalog.
    const bool revision_ok =
        !call.expected_catalog_revision || is_hex_digest(*call.expected_catalog_revision);
    // Both upper limits are inclusive: offset 4096 and limit 50 pass, while 4097, 51 and a limit
    // of 0 fail.
    if (call.offset > catalog_offset_limit || call.limit < 1 || call.limit > catalog_page_limit ||
        !search_ok || !range_ok || !revision_ok) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use 1\u201350 results, a valid search/time range and the "
            "prior catalog SHA-256 when paging."));
    }
    return {};
}

}  // namespace kelvanor::application
