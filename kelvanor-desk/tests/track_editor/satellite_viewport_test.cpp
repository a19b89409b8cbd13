/*
 * Runs fetch_satellite_viewport against a loopback proxy and checks both the outcome it returns
 * and the raw HTTP request the proxy recorded. One test walks a table of canned replies through
 * the loaded and failed outcomes; the other calls twice with one limiter to reach the rate-limited
 * outcome. The time is passed in as a plain number, so no test has to wait.
 */
#include "kelvanor-desk/track_editor/satellite_viewport_fetch.hpp"

#include "track_editor/loopback_proxy.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

struct ViewportCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> copyright;  // for a loaded reply
    std::optional<std::string> error;      // for a failed one
};

TEST(SatelliteViewport, TheProxyNamesTheCopyrightOfTheShownArea) {
    const std::vector<ViewportCase> cases = {
        {"named", 200, R"({"copyright":"  Imagery \u00a9 Example  ","extra":1})",
         "Imagery \u00a9 Example", std::nullopt},
        {"null", 200, R"({"copyright":null})", std::nullopt, std::nullopt},
        {"blank", 200, R"({"copyright":"   "})", std::nullopt, std::nullopt},
        {"missing", 200, R"({"other":"x"})", std::nullopt, "missing field `copyright`"},
        {"cut short", 200, R"({"copyright":)", std::nullopt,
         "EOF while parsing a value at line 1 column 14"},
        {"no object", 200, "[1]", std::nullopt,
         "the maps proxy's viewport reply is not a JSON object"},
        {"not modified", 304, "", std::nullopt,
         "Maps proxy viewport request failed: 304 Not Modified"},
        {"unavailable", 503, "busy", std::nullopt,
         "Maps proxy viewport request failed: 503 Service Unavailable"},
        {"method not allowed", 405, "", std::nullopt,
         "Maps proxy viewport request failed: 405 Method Not Allowed"},
        {"gone", 410, "", std::nullopt, "Maps proxy viewport request failed: 410 Gone"},
        {"not implemented", 501, "", std::nullopt,
         "Maps proxy viewport request failed: 501 Not Implemented"},
        {"no standard phrase", 599, "", std::nullopt,
         "Maps proxy viewport request failed: 599 <unknown status code>"},
    };
    for (const ViewportCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LoopbackProxy proxy([&](const std::string&) {
            return testing::LoopbackProxy::Reply{.status = c.status, .headers = {}, .body = c.body};
        });
        // Made anew for each case: all twelve fetch at time 1000, more than a shared allowance of
        // 10 would let through.
        MapsRateLimiter limiter(10, 10);
        const auto outcome = fetch_satellite_viewport(
            proxy.url(), "0123456789abcdef0123456789abcdef", 14,
            {.north = 43.81, .south = -12.5, .east = -87.98, .west = -88.0}, limiter, 1000);
        if (c.error) {
            // ASSERT stops the test here, since std::get on the wrong alternative would throw.
            ASSERT_TRUE(std::holds_alternative<ViewportFailed>(outcome));
            EXPECT_EQ(std::get<ViewportFailed>(outcome).error, *c.error);
        } else {
            ASSERT_TRUE(std::holds_alternative<ViewportLoaded>(outcome));
            EXPECT_EQ(std::get<ViewportLoaded>(outcome).copyright, c.copyright);
        }
        // Exactly one request also shows that a failed status is not retried, and guards the index
        // below.
        ASSERT_EQ(proxy.requests().size(), 1u);
        // Bounds carry seven decimals, so 43.81 becomes 43.8100000. The closing space ends the
        // request target, so nothing may follow west.
        EXPECT_NE(proxy.requests()[0].find("GET /v1/satellite/viewport?zoom=14&north=43.8100000&"
                                           "south=-12.5000000&east=-87.9800000&west=-88.0000000 "),
                  std::string::npos)
            << proxy.requests()[0];
        EXPECT_NE(proxy.requests()[0].find("x-kelvanor-install-id: "), std::string::npos);
    }
}

TEST(SatelliteViewport, NoRequestLeavesBeyondTheMinutesLimit) {
    testing::LoopbackProxy proxy([](const std::string&) {
        return testing::LoopbackProxy::Reply{
            .status = 200, .headers = {}, .body = R"({"copyright":"x"})"};
    });
    MapsRateLimiter limiter(10, 1);
    const ViewportBounds bounds{.north = 1, .south = 0, .east = 1, .west = 0};
    EXPECT_TRUE(std::holds_alternative<ViewportLoaded>(
        fetch_satellite_viewport(proxy.url(), "id", 3, bounds, limiter, 1000)));
    // Ten seconds after the first call the single slot is still taken; it frees at 1000 + 60 =
    // 1060.
    const auto limited = fetch_satellite_viewport(proxy.url(), "id", 3, bounds, limiter, 1010);
    ASSERT_TRUE(std::holds_alternative<ViewportRateLimited>(limited));
    EXPECT_EQ(std::get<ViewportRateLimited>(limited).retry_at, 1060);
    // Still one: the limited call never reached the proxy.
    EXPECT_EQ(proxy.requests().size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
