#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"

#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace kelvanor::desk {
namespace {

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

TEST(DownloadFilterOptions, KeyTextsJoinSevenParts) {
    const ManagedDownload downloads[] = {download("Ann", "Monza"), download("Ann", std::nullopt)};
    EXPECT_EQ(download_signature_keys(downloads),
              (std::vector<std::string>{"lap:u1:Ann:t1:Team:Fast lap:Monza",
                                        "lap:u1:Ann:t1:Team:Fast lap:"}));
}

TEST(DownloadFilterOptions, OnlyDownloadsWithTheirFilePresentCount) {
    const testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "present.kln") << "x";
    ManagedDownloads downloads;
    downloads.folder = folder.path();
    downloads.downloads = {download("Ann", {}, "present.kln"), download("Ann", {}, "deleted.kln"),
                           download("Ann", {}, "../present.kln")};
    downloads.downloads[1].key.resource_id = "r2";
    downloads.downloads[2].key.resource_id = "r3";
    const auto present = present_download_keys(downloads);
    ASSERT_EQ(present.size(), 1U);
    EXPECT_EQ(present.begin()->resource_id, "r1");
}

TEST(DownloadFilterOptions, UserAndTeamOptionsNameTheUnknown) {
    const ManagedDownload downloads[] = {download("", {}), download("Ann", {})};
    const auto users = user_filter_options(downloads);
    EXPECT_EQ(users[0], (CloudSelectOption{.value = "u1", .label = "Unknown user"}));
    EXPECT_EQ(users[1].label, "Ann");
    const OrganizationRef teams[] = {
        {"t1", "", std::nullopt}, {"t2", "", std::nullopt}, {"t3", "Works", std::nullopt}};
    const auto options = team_filter_options(teams);
    EXPECT_EQ(options[0], (CloudSelectOption{.value = "t1", .label = "Unknown team"}));
    EXPECT_EQ(options[1], (CloudSelectOption{.value = "t2", .label = "Unknown team"}));
    EXPECT_EQ(options[2].label, "Works");
    EXPECT_FALSE(options[2].avatar);
    EXPECT_TRUE(team_filter_options({}).empty());
}

}  // namespace
}  // namespace kelvanor::desk
