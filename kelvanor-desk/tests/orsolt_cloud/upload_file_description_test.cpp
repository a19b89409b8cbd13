/*
 * Checks how a file on disk is described for upload and how progress is reported meanwhile. The
 * description tests write small files into a temporary folder and read either the description or
 * the error that describe_upload_file returns. The type lookup works on a name alone, and the
 * progress reporter is driven directly with byte counts, so neither needs a file.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/upload_file_description.hpp"
#include "support/temporary_folder.hpp"

#include <fstream>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

TEST(UploadFileDescription, DescribesAFileWithItsChecksumTypeAndAFreshIdentifier) {
    testing::TemporaryFolder folder;
    const fs::path path = folder.path() / "Outing 1.KLN";
    {
        // The inner scope closes the stream, so the three bytes are flushed to disk before they
        // are measured and hashed.
        std::ofstream out(path, std::ios::binary);
        out << "abc";
    }
    std::vector<ByteProgress> reports;
    auto first = describe_upload_file("Checking Outing 1", path, nullptr, 100, 300,
                                      [&](ByteProgress p) { reports.push_back(p); });
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->file_name, "Outing 1.KLN");
    EXPECT_EQ(first->content_type, "application/vnd.orsolt.kln");
    EXPECT_EQ(first->size_bytes, 3u);
    EXPECT_EQ(first->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(first->client_file_id.size(), 36u);
    // In a UUID's text form the version digit follows two groups and their hyphens: 8 + 1 + 4 + 1
    // = index 14.
    EXPECT_EQ(first->client_file_id[14], '4');
    // The call fills only the 100 to 300 part of a longer progress range, so its end is reported
    // as 300, not 1000.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.front().per_mille, 100u);
    EXPECT_EQ(reports.back().per_mille, 300u);
    EXPECT_EQ(reports.back().label, "Checking Outing 1");
    auto second = describe_upload_file("x", path, nullptr, 0, 1000, {});
    EXPECT_NE(second->client_file_id, first->client_file_id);
    EXPECT_EQ(second->sha256, first->sha256);
}

TEST(UploadFileDescription, TypesComeFromTheWholeExtension) {
    // Case is ignored and only the last extension counts, so "a.kln.bak" is typed by ".bak". A
    // leading dot starts a name, so ".kln" has no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"a.xkln", "application/vnd.orsolt.xkln"},
        {"a.ktrck", "application/vnd.orsolt.ktrck"},
        {"a.IBT", "application/vnd.iracing.ibt"},
        {"a.vbo", "application/vnd.vbox.vbo"},
        {"a.mp4", "video/mp4"},
        {"a.kln.bak", "application/octet-stream"},
        {".kln", "application/octet-stream"},
        {"kln", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(upload_content_type(name), type) << name;
    }
}

TEST(UploadFileDescription, AMissingFileOrACancelSaysWhy) {
    testing::TemporaryFolder folder;
    EXPECT_FALSE(describe_upload_file("x", folder.path() / "none.kln", nullptr, 0, 1000, {}));
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    // The flag is set before the call and the file is missing too: the cancel is what gets
    // reported.
    EXPECT_EQ(describe_upload_file("x", folder.path() / "none.kln", cancel, 0, 1000, {}).error(),
              upload_cancelled_message);
    // A stray byte, an encoded surrogate and an overlong form are no Unicode.
    for (const char* name : {"bad\xff.kln", "bad\xed\xa0\x80.kln", "bad\xc0\xaf.kln"}) {
        const fs::path odd = folder.path() / name;
        std::ofstream(odd) << "x";
        const auto described = describe_upload_file("x", odd, nullptr, 0, 1000, {});
        ASSERT_FALSE(described) << name;
        EXPECT_EQ(described.error(), "The selected file name is not valid Unicode.") << name;
    }
}

TEST(UploadFileDescription, ProgressIsThrottledButTheLastReportIsAlwaysSent) {
    std::vector<ByteProgress> reports;
    ByteProgressReporter reporter(
        "l", [&](ByteProgress p) { reports.push_back(p); }, 0, 2000);
    // Only two of these 101 quick reports get through. The last, 100 of 100, would come to 2000 on
    // this range and is capped at 1000.
    for (std::uint64_t done = 0; done <= 100; ++done) {
        reporter.report(done, 100);
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().per_mille, 1000u) << "the end mark is held to 1000";
    reporter.report(~0ull, ~0ull);
    EXPECT_EQ(reports.back().per_mille, 1000u);
}

}  // namespace
}  // namespace kelvanor::desk
