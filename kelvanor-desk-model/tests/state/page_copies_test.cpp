// The pages of a duplicated workspace: every identity in them is new, nothing else changes.

#include "kelvanor-desk-model/state/page_copies.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;

TEST(PageCopies, CopiesShareNoIdentityAndKeepEverythingElse) {
    const std::string id = "6f1c2a3e-0000-4000-8000-000000000001";
    // One identifier stands on the page, its row and its plot, and the page is listed twice, so
    // six places must change. The note has the right key but no UUID under it.
    const Json page{{"id", id},
                    {"name", "Main"},
                    {"rows", Json::array({{{"id", id}, {"height", 0.5}, {"plot", {{"id", id}}}}})},
                    {"note", {{"id", "not a uuid"}}}};
    Json document{{"name", "Laps copy"},
                  {"layout", {{"pages", Json::array({page, page})}, {"active_page", 1}}},
                  {"outings", Json::array({{{"id", id}}})}};
    refresh_page_identities(document);
    const Json& pages = document["layout"]["pages"];
    ASSERT_EQ(pages.size(), 2U);
    for (const Json& copy : pages) {
        EXPECT_NE(copy["id"], id);
        EXPECT_NE(copy["rows"][0]["id"], id);
        EXPECT_NE(copy["rows"][0]["plot"]["id"], id);
        // Page and row started out equal. They must now differ, so each place gets its own
        // identifier and not one replacement for each old value.
        EXPECT_NE(copy["id"], copy["rows"][0]["id"]);
        EXPECT_EQ(copy["name"], "Main");
        EXPECT_EQ(copy["rows"][0]["height"], 0.5);
        EXPECT_EQ(copy["note"]["id"], "not a uuid") << "a text that is no UUID stays";
    }
    EXPECT_NE(pages[0]["id"], pages[1]["id"]);
    EXPECT_EQ(document["layout"]["active_page"], 1);
    EXPECT_EQ(document["outings"][0]["id"], id) << "only the pages are new";

    // A layout with no pages list is left alone: the call neither fails nor adds an empty list.
    Json without_pages{{"name", "Empty"}, {"layout", Json::object()}};
    const Json before = without_pages;
    refresh_page_identities(without_pages);
    EXPECT_EQ(without_pages, before);
}

}  // namespace
}  // namespace kelvanor::desk
