/*
 * Pins how a string is split into scheme, host, port, path, query and fragment, and which strings
 * are refused with which text. Numeric hosts become addresses, so different spellings of one
 * address compare equal. The rules depend on the scheme: web, file and other schemes differ in
 * when a host is expected and in how it is stored. Form queries are decoded in a separate step.
 */
#include "kelvanor-application/devices/absolute_url.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// The last part of a short address fills the bytes that are left: in 10.1.258 the value 258 is 1 *
// 256 + 2, giving 10.1.1.2. A single number fills all four, and 2130706433 is 0x7F000001. Parts
// may be hexadecimal (0x7F) or octal (0177), and one trailing dot is ignored.
TEST(AbsoluteUrlTest, NumericHostsAreReadAsBrowsersReadThem) {
    struct Case {
        const char* url;
        Ipv4Address address;
    };
    for (const Case& c :
         {Case{"http://127.1/", {127, 0, 0, 1}}, Case{"http://0x7F.0.0.1", {127, 0, 0, 1}},
          Case{"http://0177.0.0.1", {127, 0, 0, 1}}, Case{"http://2130706433", {127, 0, 0, 1}},
          Case{"http://10.1.258", {10, 1, 1, 2}}, Case{"http://192.168.0.1.", {192, 168, 0, 1}}}) {
        auto parsed = parse_absolute_url(c.url);
        ASSERT_TRUE(parsed.has_value()) << c.url << ": " << parsed.error();
        // Must hold before std::get, which throws when the variant holds another kind of address.
        ASSERT_TRUE(std::holds_alternative<Ipv4Address>(parsed->address)) << c.url;
        EXPECT_EQ(std::get<Ipv4Address>(parsed->address), c.address) << c.url;
    }
    auto v6 = parse_absolute_url("https://[::FFFF:127.0.0.1]:8443/a?b#c");
    ASSERT_TRUE(v6.has_value()) << v6.error();
    // The dotted tail becomes the last two groups, 127.0 as 0x7f00 and 0.1 as 0x0001. The address
    // stays an IPv6 one and is not turned into 127.0.0.1.
    EXPECT_EQ(std::get<Ipv6Address>(v6->address),
              (Ipv6Address{0, 0, 0, 0, 0, 0xffff, 0x7f00, 0x0001}));
    EXPECT_EQ(v6->port, 8443);
    EXPECT_EQ(v6->path, "/a");
    EXPECT_EQ(v6->query, "b");
    EXPECT_EQ(v6->fragment, "c");
    // Port 80 is the default for http and is dropped, so a caller must supply the default when the
    // port is empty.
    EXPECT_FALSE(parse_absolute_url("http://Example.COM:80").value().port.has_value());
    EXPECT_EQ(parse_absolute_url("http://Example.COM").value().host, "example.com");
}

TEST(AbsoluteUrlTest, HostsAndPathsAreReadAsTheUrlStandardReadsThem) {
    struct Case {
        const char* url;
        const char* host;
        std::optional<std::uint16_t> port;
        const char* path;
        bool opaque_path;
    };
    const Case cases[] = {
        // A web scheme has a host however many slashes lead to it.
        {"http:10.0.0.5:8080", "10.0.0.5", 8080, "", false},
        {"HTTPS:/Device.Example/api", "device.example", std::nullopt, "/api", false},
        {"http:///device.example/", "device.example", std::nullopt, "/", false},
        // Other schemes have an authority only after two slashes, and it may be empty.
        {"kelvanor:open?url=x", "", std::nullopt, "open", true},
        {"mailto:x", "", std::nullopt, "x", true},
        {"device.local:8080", "", std::nullopt, "8080", true},
        {"kelvanor:///?url=x", "", std::nullopt, "/", false},
        {"kelvanor:/open", "", std::nullopt, "/open", false},
        {"kelvanor://Open/", "Open", std::nullopt, "/", false},
        // An opaque path has no segments to resolve.
        {"x:..", "", std::nullopt, "..", true},
        // A file URL names a host only after two slashes, and localhost is none.
        {"file:///x", "", std::nullopt, "/x", false},
        {"file:x", "", std::nullopt, "/x", false},
        {"file://LocalHost/x", "", std::nullopt, "/x", false},
        {"file://Server/x", "server", std::nullopt, "/x", false},
        {"file://C:/x", "", std::nullopt, "/C:/x", false},
    };
    for (const Case& c : cases) {
        auto parsed = parse_absolute_url(c.url);
        ASSERT_TRUE(parsed.has_value()) << c.url << ": " << parsed.error();
        EXPECT_EQ(parsed->host, c.host) << c.url;
        EXPECT_EQ(parsed->port, c.port) << c.url;
        EXPECT_EQ(parsed->path, c.path) << c.url;
        EXPECT_EQ(parsed->opaque_path, c.opaque_path) << c.url;
    }
    // An opaque path ends at the question mark, and the fragment is cut off the query.
    EXPECT_EQ(parse_absolute_url("kelvanor:open?url=x#top").value().query, "url=x");
}

TEST(AbsoluteUrlTest, RefusesWhatItCannotReadExactly) {
    struct Case {
        const char* url;
        const char* error;
    };
    for (const Case& c : {Case{"", "relative URL without a base"},
                          Case{"/api/outings", "relative URL without a base"},
                          Case{"http://", "empty host"},
                          Case{"http://host:99999/", "invalid port number"},
                          Case{"http://host:8a/", "invalid port number"},
                          Case{"http://256.0.0.1/", "invalid IPv4 address"},
                          Case{"http://1.2.3.4.5/", "invalid IPv4 address"},
                          Case{"http://[1::2::3]/", "invalid IPv6 address"},
                          Case{"http://[12345::]/", "invalid IPv6 address"},
                          Case{"http://ex%61mple.com/", "invalid domain character"},
                          Case{"http://a b/", "invalid character"},
                          Case{"http:\\\\host/", "invalid character"},
                          Case{"10.0.0.5:8080", "relative URL without a base"},
                          Case{"http:", "empty host"},
                          Case{"http:?q", "empty host"},
                          Case{"x://user@/", "empty host"},
                          Case{"x://:80/", "empty host"},
                          Case{"file://host:80/", "invalid domain character"},
                          Case{"x:/a/../b", "unsupported dot segment in path"},
                          Case{"x://host/%2e%2E/b", "unsupported dot segment in path"}}) {
        auto parsed = parse_absolute_url(c.url);
        ASSERT_FALSE(parsed.has_value()) << c.url;
        EXPECT_EQ(parsed.error(), c.error) << c.url;
    }
}

TEST(AbsoluteUrlTest, FormQueriesDecodePlusSignsAndEscapes) {
    // The empty piece in "&&" yields no pair, "b" gets an empty value, and "=d" an empty name. %41
    // becomes "A", while the malformed "%zz" is kept as it stands.
    const auto pairs = decode_form_query("a=1+2&&b&c=%41%zz&=d");
    // Stops the test on a wrong count, as the indexing below would otherwise read past the end.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a", "1 2"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"b", ""}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"c", "A%zz"}));
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"", "d"}));
}

}  // namespace
}  // namespace kelvanor::application
