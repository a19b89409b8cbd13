// Links into the cloud's web app: one path segment per kind and id whatever the id holds, and
// the query form of a live device.

#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// Path and query encode differently: a space is "%20" in a path and "+" in a query, and "~" stays
// in a path but becomes "%7E" in a query.
TEST(CloudWebUrl, EachIdStaysOneSegmentAndLiveDevicesUseTheQueryForm) {
    const std::string base = cloud_web_app_address;
    struct Case {
        std::string kind;
        std::string id;
        std::string link;
    };
    // "é" is escaped as its two UTF-8 bytes. The ids "." and ".." are dropped, since a browser
    // would resolve them as path steps. The kind is case-sensitive, so "Live" takes the path form.
    for (const Case& c : {
             Case{"events", "abc", base + "/events/abc"},
             Case{"sessions", "a/b", base + "/sessions/a%2Fb"},
             Case{"laps", "a b#c", base + "/laps/a%20b%23c"},
             Case{"outings", "50%\\x?", base + "/outings/50%25%5Cx%3F"},
             Case{"track-definitions", "é", base + "/track-definitions/%C3%A9"},
             Case{"laps", ".", base + "/laps"},
             Case{"laps", "..", base + "/laps"},
             Case{"laps", "", base + "/laps/"},
             Case{"laps", "a.b-c_d~e", base + "/laps/a.b-c_d~e"},
             Case{"Live", "dev 1", base + "/Live/dev%201"},
             Case{"live", "dev 1", base + "/live?device=dev+1"},
             Case{"live", "a&b/c~", base + "/live?device=a%26b%2Fc%7E"},
             Case{"live", "", base + "/live?device="},
         })
        EXPECT_EQ(cloud_web_url(base, c.kind, c.id), c.link) << c.kind << " " << c.id;
    // A slash at the end of the base must not be doubled.
    EXPECT_EQ(cloud_web_url(std::string(development_web_app_address) + "/", "events", "e"),
              std::string(development_web_app_address) + "/events/e");
    // The new pair is joined with "&" because the link already has a query.
    EXPECT_EQ(with_query_pair(cloud_web_url(base, "live", "d"), "organization", "team 1"),
              base + "/live?device=d&organization=team+1");
}

TEST(CloudWebUrl, LiveDevicesNameTheSignedInTeamAndCopiesTheirEnvironment) {
    const std::string base = cloud_web_app_address;
    EXPECT_EQ(live_device_web_url("dev 1", "team&2"),
              base + "/live?device=dev+1&organization=team%262");
    // Without a team the organization parameter is left out, not sent empty.
    EXPECT_EQ(live_device_web_url("dev-1", std::nullopt), base + "/live?device=dev-1");
    const auto key = [](std::string environment, ManagedResourceKind kind) {
        return ManagedResourceKey{std::move(environment), "u", "t", kind, "r/1"};
    };
    // The key's environment picks the base address and its kind picks the path.
    EXPECT_EQ(downloaded_content_web_url(key("production", ManagedResourceKind::Lap)),
              base + "/laps/r%2F1");
    EXPECT_EQ(downloaded_content_web_url(key("development", ManagedResourceKind::Outing)),
              std::string(development_web_app_address) + "/outings/r%2F1");
    // A track definition copy yields no link, although cloud_web_url accepts that kind.
    EXPECT_EQ(downloaded_content_web_url(key("production", ManagedResourceKind::TrackDefinition)),
              std::nullopt);
}

TEST(CloudWebUrl, AnAddressThatCannotCarryPathsStops) {
    // The first base has no scheme and the second already has a path; both end the process instead
    // of returning a link.
    EXPECT_DEATH((void)cloud_web_url("app.example", "events", "e"), "configured Cloud URL");
    EXPECT_DEATH((void)cloud_web_url("https://app.example/path", "events", "e"),
                 "Cloud URL supports resource paths");
}

}  // namespace
}  // namespace kelvanor::desk
