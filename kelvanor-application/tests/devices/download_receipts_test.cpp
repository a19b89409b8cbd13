/*
 * Exercises the life of a download receipt: a completion hook checks what the worker reported and
 * stores a receipt under the job's id, and a later import must present that id with the same file
 * and checksum. A result that fails a check is turned into an error in place and stores nothing.
 * The store is shared between the hook and the import check, keeps at most 128 receipts, and a
 * receipt stops matching after an hour. The last test covers how the final path is put together.
 */
#include "kelvanor-application/devices/download_receipts.hpp"

#include <gtest/gtest.h>

#include "support/temporary_folder.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string upper_sha(64, 'A');

DownloadTarget target_at(const fs::path& destination) {
    return DownloadTarget{.destination = destination,
                          .origin = {.value = records::downloads::DeviceOrigin{
                                         .url = "http://192.168.1.20/api/outings/o1/data",
                                         .outing = "o1",
                                         .recording = std::nullopt,
                                         .format = "kln"}}};
}

AnalysisResult reported(Json value) {
    return AnalysisResult{.value = std::move(value)};
}

class DownloadReceiptsTest : public ::testing::Test {
  protected:
    // The root is kept in resolved form, so a symbolic link in the temporary folder's path cannot
    // be what makes two paths differ.
    void SetUp() override { root_ = fs::canonical(testing::make_temporary_folder("receipts-")); }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
    std::shared_ptr<DownloadReceipts> receipts_ = std::make_shared<DownloadReceipts>();
};

TEST_F(DownloadReceiptsTest, ACheckedResultRecordsAReceiptThatItsImportMatches) {
    const fs::path destination = root_ / "lap.kln";
    auto hook = download_completion_hook(target_at(destination), receipts_);
    const Uuid job = Uuid::random_v4();
    // "destination" serves when "path" is absent.
    AnalysisResult outcome = reported(
        {{"destination", destination.string()}, {"sha256", upper_sha}, {"bytes", 33'554'432}});
    // The hook edits the outcome it is given: on success it adds download_id, the job's own id,
    // which is also the receipt's key. The 33554432 bytes reported here are 32 * 1024 * 1024, the
    // largest size accepted.
    hook(job, outcome);
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_EQ((*outcome.value)["download_id"], job.to_string());
    const auto stored = receipts_->current()->at(job);
    EXPECT_EQ(stored->receipt.sha256, std::string(64, 'a'));

    // The same file through another spelling of its folder, either case of checksum.
    fs::create_directory(root_ / "sub");
    // The folder sub has to exist for sub/.. to resolve on disk. The stored checksum is lower
    // case, so matching upper_sha shows that the import side ignores case as well.
    const std::string other_spelling = (root_ / "sub" / ".." / "lap.kln").string();
    auto matched = check_download_receipt(*receipts_, job, other_spelling, upper_sha);
    ASSERT_TRUE(matched.has_value()) << matched.error().message;
    EXPECT_TRUE(check_download_receipt(*receipts_, job, destination.string(), std::string(64, 'a'))
                    .has_value());
    auto other_file =
        check_download_receipt(*receipts_, job, (root_ / "b.kln").string(), upper_sha);
    EXPECT_EQ(other_file.error().code, ErrorCode::conflict);
    auto unknown =
        check_download_receipt(*receipts_, Uuid::random_v4(), destination.string(), upper_sha);
    EXPECT_EQ(unknown.error().code, ErrorCode::not_found);
    // 3599.9 s old is still good; an hour is expired.
    const auto created = stored->created;
    // The last argument takes the place of the current time, so expiry is tested without waiting
    // and counted from the receipt's own creation time.
    EXPECT_TRUE(check_download_receipt(*receipts_, job, destination.string(), upper_sha,
                                       created + 3599900ms)
                    .has_value());
    EXPECT_EQ(
        check_download_receipt(*receipts_, job, destination.string(), upper_sha, created + 3600s)
            .error()
            .message,
        "This download receipt expired or is unknown. Download again to retain its origin, "
        "or explicitly import the existing file as local data.");
}

TEST_F(DownloadReceiptsTest, AResultThatFailsACheckBecomesItsErrorAndLeavesNoReceipt) {
    const fs::path destination = root_ / "lap.kln";
    const std::string path = destination.string();
    struct Case {
        std::optional<Json> value;
        std::string message;
    };
    // Apart from the missing value, each entry spoils one part of the report. The string of 63 a's
    // and a g has the right length but is not hexadecimal, and 33554433 is one byte over the
    // limit. In the last entry destination is right but path is not, and the refusal shows that
    // path wins when both are present.
    const Case cases[] = {
        {std::nullopt, "The download returned no receipt."},
        {Json{{"sha256", upper_sha}, {"bytes", 1}}, "The download returned no destination."},
        {Json{{"path", 5}, {"sha256", upper_sha}, {"bytes", 1}},
         "The download returned no destination."},
        {Json{{"path", path}, {"sha256", std::string(63, 'a')}, {"bytes", 1}},
         "The download returned no valid checksum."},
        {Json{{"path", path}, {"sha256", std::string(63, 'a') + "g"}, {"bytes", 1}},
         "The download returned no valid checksum."},
        {Json{{"path", path}, {"sha256", upper_sha}, {"bytes", 0}},
         "The download returned an invalid size."},
        {Json{{"path", path}, {"sha256", upper_sha}, {"bytes", 33'554'433}},
         "The download returned an invalid size."},
        {Json{{"path", path}, {"sha256", upper_sha}, {"bytes", -1}},
         "The download returned an invalid size."},
        {Json{{"path", path}, {"sha256", upper_sha}, {"bytes", 1.5}},
         "The download returned an invalid size."},
        {Json{{"path", (root_ / "other.kln").string()},
              {"destination", path},
              {"sha256", upper_sha},
              {"bytes", 1}},
         "The download returned a different destination."},
    };
    auto hook = download_completion_hook(target_at(destination), receipts_);
    for (const Case& c : cases) {
        // The 7 ms must survive the change from value to error, while the value itself is cleared
        // so that an outcome never holds both.
        AnalysisResult outcome{.value = c.value, .execution_ms = 7};
        hook(Uuid::random_v4(), outcome);
        ASSERT_TRUE(outcome.error) << c.message;
        EXPECT_EQ(outcome.error->code, ErrorCode::worker_failed);
        EXPECT_EQ(outcome.error->message, c.message);
        EXPECT_FALSE(outcome.value);
        EXPECT_EQ(outcome.execution_ms, 7u);
    }
    // A worker error passes unchanged.
    AnalysisResult failed{.error = ApplicationError::make(ErrorCode::unavailable, "offline")};
    hook(Uuid::random_v4(), failed);
    EXPECT_EQ(failed.error->message, "offline");
    // One store served every call above, so an empty map proves that none of them left a receipt.
    EXPECT_TRUE(receipts_->current()->empty());
}

TEST_F(DownloadReceiptsTest, TheHundredAndTwentyNinthReceiptPushesOutTheOldest) {
    const auto start = ReceiptClock::now();
    std::vector<Uuid> ids;
    for (int i = 0; i < 129; ++i) {
        ids.push_back(Uuid::random_v4());
        // Creation times one second apart make the first receipt the oldest by time as well as by
        // insertion. After i = 128 there have been 129 inserts, one more than fits.
        receipts_->insert(std::make_shared<const DownloadReceipt>(DownloadReceipt{
            .receipt = {.download_id = ids.back()}, .created = start + std::chrono::seconds(i)}));
    }
    const auto map = receipts_->current();
    EXPECT_EQ(map->size(), 128u);
    EXPECT_FALSE(map->contains(ids.front()));
    EXPECT_TRUE(map->contains(ids.back()));
}

TEST(DownloadTargetTest, IsThePartialFilesFolderWithTheDestinationsName) {
    // The folder comes from the partial file and only the name from the requested destination, so
    // /a/b gives way to /real/b. A trailing slash leaves no name, .. does not count as one, and a
    // bare x.partial has no folder to offer.
    EXPECT_EQ(*resolve_download_target("/a/b/lap.kln", "/real/b/.kelvanor-export-x.partial"),
              fs::path("/real/b/lap.kln"));
    EXPECT_EQ(resolve_download_target("/a/b/", "/real/b/x.partial").error().message,
              "Missing download filename.");
    EXPECT_EQ(resolve_download_target("/a/b/..", "/real/b/x.partial").error().message,
              "Missing download filename.");
    EXPECT_EQ(resolve_download_target("/a/lap.kln", "x.partial").error().message,
              "Missing download directory.");
}

}  // namespace
}  // namespace kelvanor::application
