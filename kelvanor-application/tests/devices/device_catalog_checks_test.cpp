/*
 * Covers the checks made on a device call before it is used: the form of an origin, whether the
 * two origins of an address name one host, the device identity, the outing ID and the page window
 * of a listing. Single origins go through parse_device_origin, pairs through check_device_address
 * and whole calls through check_device_catalog_call. Most cases start from accepted values and
 * change one thing, so the refusal can be traced to it. The texts are compared exactly, which
 * makes them part of what is tested.
 */
#include "kelvanor-application/devices/device_catalog_checks.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

namespace dc = records::device::catalog;

// Shared by every refused page below, whichever of its fields is wrong.
constexpr const char* paging_text =
    "Use 1\u201350 results, a valid search/time range and the prior catalog SHA-256 when paging.";

TEST(DeviceCatalogChecks, OriginsAreDirectAbsoluteAndWithoutAPath) {
    struct Case {
        std::string origin;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"http://192.168.1.20:8080", ""},
        {"https://logger.local/", ""},
        {"http:192.168.1.20:8080", ""},
        {"192.168.1.20:8080", "Use an absolute direct device HTTP or HTTPS origin."},
        {"logger.local:8080", "The device address is missing."},  // the scheme "logger.local"
        {"file:///x", "The device address is missing."},
        {"mailto:x", "The device address is missing."},
        {"http://192.168.1.20:99999", "Use an absolute direct device HTTP or HTTPS origin."},
        {"http://127.0.0.1:8080", "Use the device's direct HTTP or HTTPS download address."},
        {"http://localhost", "Use the device's direct HTTP or HTTPS download address."},
        {"ftp://192.168.1.20", "Use the device's direct HTTP or HTTPS download address."},
        {"http://user@192.168.1.20", "Use the device's direct HTTP or HTTPS download address."},
        {"http://192.168.1.20/api", "Use a device origin without an API path."},
        {"http://192.168.1.20/?q=1", "Use the device's direct HTTP or HTTPS download address."},
        {"http://" + std::string(4096, 'a'), "Device origin is too long."},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_device_origin(c.origin);
        // An accepted origin is turned into the empty string so that one comparison serves both
        // outcomes. The name is cut to 40 characters because one case is over 4,096 long.
        EXPECT_EQ(parsed ? std::string() : parsed.error(), c.refusal) << c.origin.substr(0, 40);
    }
}

TEST(DeviceCatalogChecks, TheExportOriginSharesTheDevicesHostAndIdentitiesAreChecked) {
    struct Case {
        const char* name;
        dc::Address device;
        const char* refusal;
    };
    // Hosts are compared as parsed values and ports are ignored: 167772165 is 10 * 2^24 + 5, the
    // same address as 10.0.0.5. A name and a number do not match even if the name would resolve to
    // that address, as only the spelling given is compared. The identity cases also show that the
    // export origin may be left out.
    const Case cases[] = {
        {"another port of the same host",
         {.rpc_origin = "http://10.0.0.5:50051", .export_origin = "http://10.0.0.5:8080"},
         ""},
        {"another host",
         {.rpc_origin = "http://10.0.0.5:50051", .export_origin = "http://10.0.0.6:8080"},
         "Device RPC and export origins must refer to the same host."},
        {"the same IPv4 address spelled as one number",
         {.rpc_origin = "http://10.0.0.5:50051", .export_origin = "http://167772165:8080"},
         ""},
        {"the same IPv6 address with its zeros written out",
         {.rpc_origin = "http://[fd00::5]:50051", .export_origin = "http://[FD00:0:0::5]:8080"},
         ""},
        {"another IPv6 address",
         {.rpc_origin = "http://[fd00::5]:50051", .export_origin = "http://[fd00::6]:8080"},
         "Device RPC and export origins must refer to the same host."},
        {"a name in capitals",
         {.rpc_origin = "http://logger.local:50051", .export_origin = "http://LOGGER.local:8080"},
         ""},
        {"another name",
         {.rpc_origin = "http://logger.local:50051", .export_origin = "http://logger2.local"},
         "Device RPC and export origins must refer to the same host."},
        {"a name for the same address",
         {.rpc_origin = "http://10.0.0.5:50051", .export_origin = "http://logger.local:8080"},
         "Device RPC and export origins must refer to the same host."},
        {"a device identity",
         {.rpc_origin = "http://10.0.0.5", .expected_device_id = "logger_7-A"},
         ""},
        {"a device identity with a space",
         {.rpc_origin = "http://10.0.0.5", .expected_device_id = "logger 7"},
         "Invalid expected device identity."},
    };
    for (const Case& c : cases) {
        const auto checked = check_device_address(c.device);
        EXPECT_EQ(checked ? std::string() : checked.error().message, c.refusal) << c.name;
    }
    const dc::Address device{.rpc_origin = "http://10.0.0.5"};
    // "o-1" passes, while "../x" is refused for its characters and the last call for its length of
    // 129.
    EXPECT_TRUE(check_device_catalog_call(dc::Inspect{.device = device, .outing = "o-1"}));
    EXPECT_EQ(
        check_device_catalog_call(dc::Inspect{.device = device, .outing = "../x"}).error().message,
        "Use an outing ID returned by device.list_outings.");
    EXPECT_FALSE(
        check_device_catalog_call(dc::Inspect{.device = device, .outing = std::string(129, 'a')}));
}

TEST(DeviceCatalogChecks, APageStaysWithinItsWindow) {
    const dc::Address device{.rpc_origin = "http://10.0.0.5"};
    struct Case {
        const char* name;
        dc::List call;
        bool accepted;
    };
    // The limit must lie in 1 to 50. The offset is bounded on its own: 4096 with a limit of 50
    // passes although the sum is 4146, and 4097 fails. Equal time bounds are accepted and only a
    // reversed pair is refused. A revision of 64 hexadecimal digits may be in capitals. Fields not
    // named keep their defaults, which the first case shows to be valid.
    const Case cases[] = {
        {"defaults", {.device = device}, true},
        {"the last page", {.device = device, .offset = 4096, .limit = 50}, true},
        {"past the catalog limit", {.device = device, .offset = 4097}, false},
        {"no results", {.device = device, .limit = 0}, false},
        {"too many results", {.device = device, .limit = 51}, false},
        {"a control character", {.device = device, .search = "a\tb"}, false},
        {"a long search", {.device = device, .search = std::string(257, 'a')}, false},
        {"a reversed range", {.device = device, .start_after = 10, .start_before = 9}, false},
        {"an equal range", {.device = device, .start_after = 10, .start_before = 10}, true},
        {"a short revision", {.device = device, .expected_catalog_revision = "abc"}, false},
        {"an upper-case revision",
         {.device = device, .expected_catalog_revision = std::string(64, 'F')},
         true},
    };
    for (const Case& c : cases) {
        const auto checked = check_device_catalog_call(c.call);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.name;
        // An accepted call has no error to read, so the text is compared only after a refusal.
        if (!checked) {
            EXPECT_EQ(checked.error().message, paging_text) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::application
