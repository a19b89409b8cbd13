#include "orsolt-api-client/api_url.hpp"

#include <gtest/gtest.h>

#include "orsolt-api-client/base64url.hpp"

namespace orsolt::api {
namespace {

TEST(ApiUrl, TheBasePathAlwaysEndsWithASlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.com", "https://api.example.com/"},
        {"https://api.example.com/api", "https://api.example.com/api/"},
        {"https://api.example.com/api/", "https://api.example.com/api/"},
        {"http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080/a/b/"},
    };
    for (const auto& [text, expected] : cases) {
        auto base = api_base_url(text);
        ASSERT_TRUE(base.has_value()) << text << ": " << base.error();
        EXPECT_EQ(*base, expected) << text;
    }
    // The scheme is not judged here: each call speaks only http and https.
    EXPECT_EQ(api_base_url("ftp://files.example.com").value_or(""), "ftp://files.example.com/");
    for (const char* text : {"", "api/v1", "https://"}) {
        EXPECT_FALSE(api_base_url(text).has_value()) << text;
    }
}

// A refused base is told in the URL standard's words, whatever the library's own are; a numeric
// host the library would look up as a name is no IPv4 address and is refused too.
TEST(ApiUrl, ARefusedBaseSaysWhatIsWrongInTheStandardsWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "relative URL without a base"},
        {"api/v1", "relative URL without a base"},
        {"https://", "empty host"},
        {"https:/", "empty host"},
        {"https://h.example:99999/", "invalid port number"},
        {"https://h.example:x/", "invalid port number"},
        {"https://[::g]/", "invalid IPv6 address"},
        {"https://a b.example/", "invalid domain character"},
        {"https://999.1.1.1/", "invalid IPv4 address"},
        {"https://1.2.3.4.5/", "invalid IPv4 address"},
        {"https://h.example.4294967296/", "invalid IPv4 address"},
    };
    for (const auto& [text, expected] : cases) {
        const auto base = api_base_url(text);
        ASSERT_FALSE(base.has_value()) << text << " -> " << *base;
        EXPECT_EQ(base.error(), expected) << text;
    }
    for (const char* numeric : {"https://127.1/", "https://0x7f.0.0.1/", "https://h.1a/"}) {
        EXPECT_TRUE(api_base_url(numeric).has_value()) << numeric;
    }
}

TEST(ApiUrl, PathsResolveBelowTheBaseAndQueriesAreFormEncoded) {
    struct Case {
        const char* base;
        const char* path;
        QueryPairs query;
        const char* expected;
    };
    const Case cases[] = {
        {"https://h.example/api/", "v1/me", {}, "https://h.example/api/v1/me"},
        {"https://h.example/api/", "//v1/me", {}, "https://h.example/api/v1/me"},
        {"https://h.example/",
         "v1/events",
         {{"limit", "0"}},
         "https://h.example/v1/events?limit=0"},
        {"https://h.example/",
         "v1/outings",
         {{"q", "fast lap"}, {"tag", "a&b=c"}, {"tag", "x+y/z"}},
         "https://h.example/v1/outings?q=fast+lap&tag=a%26b%3Dc&tag=x%2By%2Fz"},
        {"https://h.example/",
         "v1/outings",
         {{"cursor", ""}},
         "https://h.example/v1/outings?cursor="},
        {"https://h.example/",
         "v1/x",
         {{"q", "\xC3\xA9t\xC3\xA9*-._~"}},
         "https://h.example/v1/x?q=%C3%A9t%C3%A9*-._%7E"},
        {"https://h.example/", "v1/laps/a%2Eb", {}, "https://h.example/v1/laps/a%2Eb"},
    };
    for (const Case& c : cases) {
        auto url = resolve_api_url(c.base, c.path, c.query);
        ASSERT_TRUE(url.has_value()) << c.path << ": " << url.error();
        EXPECT_EQ(*url, c.expected) << c.path;
    }
}

TEST(ApiUrl, AnIdentifierStaysOnePathSegment) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc-DEF_123", "abc-DEF_123"}, {"a.b c", "a%2Eb%20c"}, {"../x/y", "%2E%2E%2Fx%2Fy"},
        {"~%?#", "%7E%25%3F%23"},       {"\xC3\xA9", "%C3%A9"}, {"", ""},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(escape_path_segment(id), expected) << id;
    }
}

TEST(Base64Url, DecodesTheUrlAlphabetWithoutPadding) {
    const std::pair<const char*, std::string> good[] = {
        {"", ""},
        {"Zg", "f"},
        {"Zm8", "fo"},
        {"Zm9v", "foo"},
        {"eyJhbGciOiJIUzI1NiJ9", R"({"alg":"HS256"})"},
        {"-_8", "\xfb\xff"},
    };
    for (const auto& [text, expected] : good) {
        auto decoded = decode_base64url(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(*decoded, expected) << text;
    }
    for (const char* bad : {"Z", "Zg==", "Zm9v+", "Zm9/", "Zh", "Zm9v Zm9v"}) {
        auto decoded = decode_base64url(bad);
        ASSERT_FALSE(decoded.has_value()) << bad;
        EXPECT_EQ(decoded.error(), "invalid base64url text");
    }
}

}  // namespace
}  // namespace orsolt::api
