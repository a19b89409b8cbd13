#include "kelvanor-application/devices/absolute_url.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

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
        ASSERT_TRUE(std::holds_alternative<Ipv4Address>(parsed->address)) << c.url;
        EXPECT_EQ(std::get<Ipv4Address>(parsed->address), c.address) << c.url;
    }
    auto v6 = parse_absolute_url("https://[::FFFF:127.0.0.1]:8443/a?b#c");
    ASSERT_TRUE(v6.has_value()) << v6.error();
    EXPECT_EQ(std::get<Ipv6Address>(v6->address),
              (Ipv6Address{0, 0, 0, 0, 0, 0xffff, 0x7f00, 0x0001}));
    EXPECT_EQ(v6->port, 8443);
    EXPECT_EQ(v6->path, "/a");
    EXPECT_EQ(v6->query, "b");
    EXPECT_EQ(v6->fragment, "c");
    EXPECT_FALSE(parse_absolute_url("http://Example.COM:80").value().port.has_value());
    EXPECT_EQ(parse_absolute_url("http://Example.COM").value().host, "example.com");
}

TEST(AbsoluteUrlTest, RefusesWhatItCannotReadExactly) {
    struct Case {
        const char* url;
        const char* error;
    };
    for (const Case& c :
         {Case{"", "relative URL without a base"},
          Case{"/api/outings", "relative URL without a base"}, Case{"http://", "empty host"},
          Case{"http://host:99999/", "invalid port number"},
          Case{"http://host:8a/", "invalid port number"},
          Case{"http://256.0.0.1/", "invalid IPv4 address"},
          Case{"http://1.2.3.4.5/", "invalid IPv4 address"},
          Case{"http://[1::2::3]/", "invalid IPv6 address"},
          Case{"http://[12345::]/", "invalid IPv6 address"},
          Case{"http://ex%61mple.com/", "invalid domain character"},
          Case{"http://a b/", "invalid character"}, Case{"http:\\\\host/", "invalid character"}}) {
        auto parsed = parse_absolute_url(c.url);
        ASSERT_FALSE(parsed.has_value()) << c.url;
        EXPECT_EQ(parsed.error(), c.error) << c.url;
    }
}

TEST(AbsoluteUrlTest, FormQueriesDecodePlusSignsAndEscapes) {
    const auto pairs = decode_form_query("a=1+2&&b&c=%41%zz&=d");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a", "1 2"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"b", ""}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"c", "A%zz"}));
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"", "d"}));
}

}  // namespace
}  // namespace kelvanor::application
