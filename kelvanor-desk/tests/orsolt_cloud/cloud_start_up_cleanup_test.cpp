#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_start_up_cleanup.hpp"
#include "support/temporary_folder.hpp"

#include <fstream>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

TEST(CloudStartUpCleanup, OnlyUploadFilesDirectlyInTheTempFolderCountAsAbandoned) {
    const fs::path temp = "/tmp/t";
    const std::pair<const char*, bool> cases[] = {
        {"/tmp/t/kelvanor-cloud-upload-1.kln", true},
        {"/tmp/t/kelvanor-cloud-upload-1.xkln", true},
        {"/tmp/t/kelvanor-cloud-upload-1.KLN", false},
        {"/tmp/t/kelvanor-cloud-upload-1.vbo", false},
        {"/tmp/t/kelvanor-cloud-upload-1", false},
        {"/tmp/t/other-1.kln", false},
        {"/tmp/t/sub/kelvanor-cloud-upload-1.kln", false},
        {"/tmp/kelvanor-cloud-upload-1.kln", false},
    };
    for (const auto& [path, abandoned] : cases)
        EXPECT_EQ(is_abandoned_upload_file(path, temp), abandoned) << path;
}

TEST(CloudStartUpCleanup, TheJournalsFilesTheJournalAndAbandonedUploadsGo) {
    testing::TemporaryFolder data;
    testing::TemporaryFolder temp;
    const auto listed = temp.path() / "kelvanor-cloud-upload-a.kln";
    const auto swept = temp.path() / "kelvanor-cloud-upload-b.xkln";
    const auto kept = temp.path() / "notes.kln";
    const auto outside = data.path() / "kelvanor-cloud-upload-c.kln";
    for (const auto& file : {listed, swept, kept, outside})
        std::ofstream(file) << "x";
    const auto journal = data.path() / "cloud-transfers.json";
    std::ofstream(journal) << R"({"entries":[{"cleanupPaths":[")" << listed.string() << R"(",")"
                           << outside.string() << R"("]}]})";
    clean_obsolete_transfer_state(data.path(), temp.path());
    EXPECT_FALSE(fs::exists(listed));
    EXPECT_FALSE(fs::exists(swept));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(outside)) << "a listed file outside the temp folder stays";
}

}  // namespace
}  // namespace kelvanor::desk
