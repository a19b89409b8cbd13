/*
 * Checks the text form of a view link in both directions: to_url must give one exact text and
 * parse must restore the same ids from it. A table then probes what parse accepts, with small
 * changes to a valid link. The version and page are required, while target and sources may be
 * absent.
 */
#include "kelvanor-application/records/context_links/view_link.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application::records::context_links {
namespace {

const std::string page = "0b4c1a52-3a6e-4b1e-9e62-6a1d2f3c4d5e";
const std::string target = "1c5d2b63-4b7f-4c2f-8f73-7b2e3a4d5e6f";

// Gives a different id for each index by padding i + 1 to twelve digits, so source(0) ends in
// 000000000001. The buffer fits the 36 characters of a UUID and the closing zero.
std::string source(int i) {
    char text[37];
    std::snprintf(text, sizeof text, "2d6e3c74-5c80-4d30-9084-%012d", i + 1);
    return text;
}

TEST(ViewLink, ParsingTheWrittenLinkGivesItBack) {
    const ViewLink link{.sources = {*parse_uuid(source(0)), *parse_uuid(source(1))},
                        .page = *parse_uuid(page),
                        .target = *parse_uuid(target)};
    auto url = ViewLink::to_url(link);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, "kelvanor://analysis?v=1&page=" + page + "&target=" + target +
                        "&source=" + source(0) + "&source=" + source(1));
    auto parsed = ViewLink::parse(*url);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->page, link.page);
    EXPECT_EQ(parsed->target, link.target);
    EXPECT_EQ(parsed->sources, link.sources);
}

TEST(ViewLink, OnlyCanonicalLinksParse) {
    const std::string prefix = "kelvanor://analysis?";
    std::string sixteen = prefix + "v=1&page=" + page;
    // Fills the link up to the accepted limit with source(0) to source(15). The refused case adds
    // source(16), a new id, so it fails by count and not as a repeat.
    for (int i = 0; i < 16; ++i) {
        sixteen += "&source=" + source(i);
    }
    std::string padded = prefix + "page=" + page + "&v=1&target=" + target;
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const std::vector<Case> cases = {
        {"the page before the version", prefix + "page=" + page + "&v=1", true},
        {"sixteen sources", sixteen, true},
        {"a seventeenth source", sixteen + "&source=" + source(16), false},
        {"a repeated source",
         prefix + "v=1&page=" + page + "&source=" + source(0) + "&source=" + source(0), false},
        {"version 2", prefix + "v=2&page=" + page, false},
        {"a repeated version", prefix + "v=1&v=1&page=" + page, false},
        {"no version", prefix + "page=" + page, false},
        {"no page", prefix + "v=1", false},
        {"an upper-case page", prefix + "v=1&page=0B4C1A52-3A6E-4B1E-9E62-6A1D2F3C4D5E", false},
        {"a nil page", prefix + "v=1&page=00000000-0000-0000-0000-000000000000", false},
        {"a trailing ampersand", prefix + "v=1&page=" + page + "&", false},
        {"an unknown key", prefix + "v=1&page=" + page + "&x=1", false},
        {"another scheme", "kelvanor://open?v=1&page=" + page, false},
        {"a piece without value", prefix + "v=1&page=" + page + "&target", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewLink::parse(c.text).has_value(), c.parses) << c.name;
    }
    auto refused = ViewLink::parse(prefix);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "Invalid analysis link. Use a link created by Kelvanor for an existing page, plot or "
              "widget.");
}

}  // namespace
}  // namespace kelvanor::application::records::context_links
