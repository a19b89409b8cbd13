/*
 * Tests the user and team choices offered for filtering downloads, and the key texts that tell
 * when those choices must be rebuilt. Choices come from the downloads themselves and from cached
 * cloud scopes, which add users and teams as well as their pictures. The helpers build both kinds
 * of record with fixed ids, so a test changes just the field it is about.
 */
#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"

#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kelvanor::desk {
namespace {

// User, team and resource ids are the same on each call; a test that needs distinct keys has to
// change them afterwards.
ManagedDownload download(std::string user_name, std::optional<std::string> track_name,
                         std::string relative_path = "") {
    ManagedDownload d;
    d.key = {.environment = "prod",
             .user_id = "u1",
             .team_id = "t1",
             .kind = ManagedResourceKind::Lap,
             .resource_id = "r1"};
    d.user_name = std::move(user_name);
    d.team_name = "Team";
    d.name = "Fast lap";
    d.track_name = std::move(track_name);
    d.relative_path = std::move(relative_path);
    return d;
}

// The parts are kind, user id, user name, team id, team name, download name and track. A missing
// track leaves its part empty but keeps the colon, so the number of parts does not vary.
TEST(DownloadFilterOptions, KeyTextsJoinSevenParts) {
    const ManagedDownload downloads[] = {download("Ann", "Monza"), download("Ann", std::nullopt)};
    EXPECT_EQ(download_signature_keys(downloads),
              (std::vector<std::string>{"lap:u1:Ann:t1:Team:Fast lap:Monza",
                                        "lap:u1:Ann:t1:Team:Fast lap:"}));
}

TEST(DownloadFilterOptions, OnlyDownloadsWithTheirFilePresentCount) {
    const testing::TemporaryFolder folder;
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before its presence is checked.
    std::ofstream(folder.path() / "present.kln") << "x";
    ManagedDownloads downloads;
    downloads.folder = folder.path();
    // The second path names a file that was never created, and the third climbs out of the folder
    // to a place where this test writes nothing.
    downloads.downloads = {download("Ann", {}, "present.kln"), download("Ann", {}, "deleted.kln"),
                           download("Ann", {}, "../present.kln")};
    // Without distinct ids the three downloads would share one key, and a single result would not
    // show which of them was counted.
    downloads.downloads[1].key.resource_id = "r2";
    downloads.downloads[2].key.resource_id = "r3";
    const auto present = present_download_keys(downloads);
    ASSERT_EQ(present.size(), 1U);
    EXPECT_EQ(present.begin()->resource_id, "r1");
}

TEST(DownloadFilterOptions, UserAndTeamOptionsNameTheUnknown) {
    // Both downloads have user id "u1" but different names, and each name gets its own option. The
    // empty one is labelled as unknown.
    const ManagedDownload downloads[] = {download("", {}), download("Ann", {})};
    const auto users = user_filter_options(downloads);
    EXPECT_EQ(users[0], (CloudSelectOption{.value = "u1", .label = "Unknown user"}));
    EXPECT_EQ(users[1].label, "Ann");
    // The two nameless teams get the same label but remain separate options, because their ids
    // differ.
    const OrganizationRef teams[] = {
        {"t1", "", std::nullopt}, {"t2", "", std::nullopt}, {"t3", "Works", std::nullopt}};
    const auto options = team_filter_options(teams);
    EXPECT_EQ(options[0], (CloudSelectOption{.value = "t1", .label = "Unknown team"}));
    EXPECT_EQ(options[1], (CloudSelectOption{.value = "t2", .label = "Unknown team"}));
    EXPECT_EQ(options[2].label, "Works");
    EXPECT_FALSE(options[2].avatar);
    EXPECT_TRUE(team_filter_options({}).empty());
}

// Members are initialised in the order written, so `key` copies user.id before `user` is moved
// from. Putting `user` first would leave the key with a moved-from id.
CachedCloudScope scope_of(UserSummary user) {
    return {.key = {"prod", user.id, "t1"},
            .user = std::move(user),
            .team = {"t1", "Team", std::nullopt},
            .current_events = {},
            .cached_at = "2026-12-01T00:00:00Z"};
}

// A listed user is offered by id and display name, with their picture as avatar when they have
// one; the email is never shown.
TEST(DownloadFilterOptions, ListedUsersAreOfferedWithTheirPictures) {
    const CachedCloudScope scopes[] = {
        scope_of({"u7", "bea@example.com", "Bea", "https://pics.example/bea.png"}),
        scope_of({"u8", "cy@example.com", "Cy", std::nullopt}),
    };
    // The second user has no picture, and the expected option has no avatar at all, not one with
    // just a text.
    const auto options = user_filter_options_from_entries(scopes);
    ASSERT_EQ(options.size(), 2U);
    EXPECT_EQ(options[0],
              (CloudSelectOption{.value = "u7",
                                 .label = "Bea",
                                 .avatar = CloudAvatar{
                                     .text = "Bea", .image_url = "https://pics.example/bea.png"}}));
    EXPECT_EQ(options[1], (CloudSelectOption{.value = "u8", .label = "Cy"}));
    EXPECT_TRUE(user_filter_options_from_entries({}).empty());
}

// A listed team is offered after the downloads' teams, with its logo as avatar when it has one,
// and a new logo changes the filters' key.
TEST(DownloadFilterOptions, ListedTeamsAreOfferedWithTheirLogos) {
    // This scope gets a team the downloads do not know, while the other keeps "t1" and must merge
    // with the download's team.
    CachedCloudScope with_logo = scope_of({"u7", "bea@example.com", "Bea", std::nullopt});
    with_logo.team = {"t7", "Red Team", "https://pics.example/red.png"};
    const CachedCloudScope scopes[] = {with_logo,
                                       scope_of({"u8", "cy@example.com", "Cy", std::nullopt})};
    const ManagedDownload downloads[] = {download("Ann", {})};
    const auto teams = download_filter_options(downloads, scopes, "", "").teams;
    ASSERT_EQ(teams.size(), 2U) << "the second scope's team is the download's";
    const auto red = std::ranges::find(teams, std::string("t7"), &CloudSelectOption::value);
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(red, teams.end());
    EXPECT_EQ(*red, (CloudSelectOption{
                        .value = "t7",
                        .label = "Red Team",
                        .avatar = CloudAvatar{.text = "Red Team",
                                              .image_url = "https://pics.example/red.png"}}));
    // A copy that differs in the logo alone, so nothing else can account for the different key.
    CachedCloudScope new_logo = with_logo;
    new_logo.team.logo_url = "https://pics.example/red-2.png";
    EXPECT_NE(downloads_filter_key(downloads, std::span(&with_logo, 1), "", ""),
              downloads_filter_key(downloads, std::span(&new_logo, 1), "", ""));
}

// The listed users follow the downloaders: a user known only from the listing is offered with
// their picture, and one both downloaded and listed under the same name is offered once.
TEST(DownloadFilterOptions, ListedUsersJoinTheDownloadersOnce) {
    const ManagedDownload downloads[] = {download("Ann", {})};
    // The first scope repeats the download's id and name and has no picture; the second is known
    // from the listing only.
    const CachedCloudScope scopes[] = {
        scope_of({"u1", "ann@example.com", "Ann", std::nullopt}),
        scope_of({"u9", "zoe@example.com", "Zoe", "https://pics.example/zoe.png"}),
    };
    const auto options = download_filter_options(downloads, scopes, "", "").users;
    ASSERT_EQ(options.size(), 2U);
    EXPECT_EQ(options[0], (CloudSelectOption{.value = "u1", .label = "Ann"}));
    EXPECT_EQ(options[1].value, "u9");
    ASSERT_TRUE(options[1].avatar);
    EXPECT_EQ(options[1].avatar->image_url, "https://pics.example/zoe.png");
}

// A listed user's new picture must reach the user filter, so it changes the filters' key.
TEST(DownloadFilterOptions, AListedUsersNewPictureChangesTheFiltersKey) {
    // One scope is changed step by step, and the key is taken after each step, so every comparison
    // concerns a single field.
    CachedCloudScope scope = scope_of({"u9", "zoe@example.com", "Zoe", std::nullopt});
    const std::string without = downloads_filter_key({}, std::span(&scope, 1), "", "");
    scope.user.avatar_url = "https://pics.example/zoe.png";
    const std::string with = downloads_filter_key({}, std::span(&scope, 1), "", "");
    EXPECT_NE(without, with);
    // The picture stays set, so the key is compared with `with`, the last one taken, and the email
    // is the only difference.
    scope.user.email = "other@example.com";
    EXPECT_EQ(downloads_filter_key({}, std::span(&scope, 1), "", ""), with)
        << "the email is not offered, so it does not count";
}

}  // namespace
}  // namespace kelvanor::desk
