/*
 * Checks how the settings navigation feature stages a change and answers an inspection, using JSON
 * publications built in memory. Mutations go through navigate(), which hands a published view and
 * a request to a fresh feature and returns either a staged outcome or an error. Reads call
 * read_published() directly, since their result also depends on the newest revision known. That
 * revision sits in a LatestRevision which the last test shares with the feature, so the order of
 * its raise_to() calls decides what each read returns.
 */
#include "kelvanor-application/features/settings_navigation_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// The revision is fixed at 5, so requests expecting 5 match and 4 is stale. The window id is
// random on each call, so two views never stand in for one another in an equality check.
Json view(bool blocked = false) {
    return Json{{"revision", 5},
                {"window", Uuid::random_v4().to_string()},
                {"dialog", nullptr},
                {"page", nullptr},
                {"tab", nullptr},
                {"blocked_by_other_modal", blocked},
                {"page_controls_prepared", false}};
}

// Builds a new feature for each call, so no case can inherit state from an earlier one. The string
// and arguments are taken by value and moved into the request.
ChangeOutcome navigate(const Json& published, std::string operation, Json arguments) {
    SettingsNavigationFeature feature;
    return feature.mutate_publication(published,
                                      MutationRequest{.feature = "settings_navigation",
                                                      .operation = std::move(operation),
                                                      .arguments = std::move(arguments)});
}

TEST(SettingsNavigationFeature, StagesTheTabToShowOrTheCloseRequestWithoutRecovery) {
    auto opened = navigate(view(), "open", {{"expected_revision", 5}, {"tab", "page"}});
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    auto target = opened->attached.as<SettingsNavigationTarget>();
    // Stops the test before the pointer is dereferenced if the attachment is not a navigation
    // target.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->tab, records::settings_navigation::Tab::page);
    EXPECT_EQ(opened->summary["recovery_bytes"], 0);
    EXPECT_TRUE(opened->summary["forward"].is_null());

    auto closed = navigate(view(), "close", {{"expected_revision", 5}});
    ASSERT_TRUE(closed.has_value());
    // A close carries the same target type as an open, and the empty tab is what tells the two
    // apart.
    EXPECT_FALSE(closed->attached.as<SettingsNavigationTarget>()->tab.has_value());
}

TEST(SettingsNavigationFeature, RefusesStaleBlockedAndUnknownNavigation) {
    struct Case {
        const char* name;
        Json published;
        std::string operation;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // Each case breaks one condition and keeps the others good: the blocked view, for instance,
    // still gets the matching revision 5 and a valid tab, so the error can only come from the
    // block.
    const Case cases[] = {
        {"a stale revision",
         view(),
         "close",
         {{"expected_revision", 4}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"another modal open",
         view(true),
         "open",
         {{"expected_revision", 5}, {"tab", "general"}},
         ErrorCode::busy,
         "Finish the other open dialog before navigating Settings."},
        {"a tab in capitals",
         view(),
         "open",
         {{"expected_revision", 5}, {"tab", "Page"}},
         ErrorCode::invalid_arguments,
         ""},
        {"an unknown operation",
         view(),
         "toggle",
         {{"expected_revision", 5}},
         ErrorCode::invalid_arguments,
         "Unknown settings navigation operation."},
    };
    for (const Case& c : cases) {
        auto staged = navigate(c.published, c.operation, c.arguments);
        ASSERT_FALSE(staged.has_value()) << c.name;
        EXPECT_EQ(staged.error().code, c.code) << c.name;
        // An empty message leaves the wording unchecked; the error code is still compared.
        if (!c.message.empty()) {
            EXPECT_EQ(staged.error().message, c.message) << c.name;
        }
        if (c.code == ErrorCode::busy) {
            EXPECT_EQ(staged.error().retry_after_ms, 250u) << c.name;
        }
    }
}

TEST(SettingsNavigationFeature, InspectAnswersThePublishedViewOnceThereIsOne) {
    SettingsNavigationFeature feature;
    // A null publication means nothing has been published yet, which must give an error and not an
    // empty state.
    auto pending = feature.read_published("inspect", Json(nullptr), nullptr, Json::object());
    ASSERT_FALSE(pending.has_value());
    EXPECT_EQ(pending.error().message, "Settings navigation publication is pending.");
    const Json published = view();
    auto answer =
        feature.read_published("inspect", published, nullptr, Json{{"allow_older", true}});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ((*answer)["state"], published);
    EXPECT_EQ((*answer)["revision"], 5);
    EXPECT_EQ((*answer)["is_latest"], true);
}

TEST(SettingsNavigationFeature, InspectWaitsForANewerNativeStateUnlessOlderIsAllowed) {
    // The test and the feature hold the same object, so raising it after construction changes what
    // later reads see.
    auto latest = std::make_shared<LatestRevision>();
    SettingsNavigationFeature feature(latest);
    const Json published = view();  // revision 5
    // Latest 5 against published 5 counts as up to date, so the read is answered without
    // allow_older.
    latest->raise_to(5);
    EXPECT_TRUE(feature.read_published("inspect", published, nullptr, Json::object()));
    latest->raise_to(6);
    auto waiting = feature.read_published("inspect", published, nullptr, Json::object());
    ASSERT_FALSE(waiting.has_value());
    EXPECT_EQ(waiting.error().code, ErrorCode::busy);
    EXPECT_EQ(waiting.error().retry_after_ms, 250u);
    EXPECT_EQ(waiting.error().message, "Newer Settings navigation awaits publication.");
    // With allow_older the same read succeeds: the state is still that of revision 5, while
    // latest_revision reports 6 so the caller can see the gap.
    auto older = feature.read_published("inspect", published, nullptr, Json{{"allow_older", true}});
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ((*older)["state"], published);
    EXPECT_EQ((*older)["latest_revision"], 6);
    latest->raise_to(4);  // never lowered
    EXPECT_EQ(latest->load(), 6u);
}

}  // namespace
}  // namespace kelvanor::application
