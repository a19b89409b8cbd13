/*
 * Runs the download task with hand-made transfers instead of HTTP ones, to check what the task
 * does around a transfer: the job folder, the check of the format, the outcome and the cleanup. A
 * client is a callable that yields either a transfer or an error text; the transfer gets its
 * target paths and reports its result through `end`. `run` hands both to a download runtime and
 * blocks until the outcome is there. Progress and the cancel flag are shared with the copy the
 * runtime works on, so a test can follow and cancel a running download through its own object.
 */
#include "kelvanor-desk-model/device_download/device_outing_download.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "device_download/download_on_runtime.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// A transfer that writes the bytes to the temporary file and moves it into place.
DeviceTransferClient writing(std::string bytes) {
    // The outer lambda is the client and the inner one the transfer it yields. Both run after this
    // function has returned, so each holds its own copy of the bytes.
    return [bytes]() -> std::expected<DeviceTransfer, std::string> {
        return [bytes](DownloadWorker&, TransferTarget target, TransferEnd end) {
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // in the file before it is renamed.
            std::ofstream(target.temporary, std::ios::binary) << bytes;
            target.progress->received = bytes.size();
            std::filesystem::rename(target.temporary, target.final_file);
            end({});
        };
    };
}

// A transfer that writes what `write` gives and then ends with `result`.
DeviceTransferClient ending(std::function<void(const TransferTarget&)> write,
                            std::expected<void, std::string> result) {
    // Nothing here renames the file, so the final file is missing even when `result` is a success,
    // unless `write` makes it.
    return [write, result]() -> std::expected<DeviceTransfer, std::string> {
        return [write, result](DownloadWorker&, TransferTarget target, TransferEnd end) {
            write(target);
            end(result);
        };
    };
}

DownloadOutcome run(const DeviceOutingDownload& download, const DeviceTransferClient& client) {
    return testing::download_on_runtime(download, client);
}

// Counts direct children, so 0 means that the job folder is gone too, not merely emptied.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(DeviceOutingDownload, EachDownloadLandsInAFolderOfItsOwn) {
    testing::TemporaryFolder staging;
    const DeviceOutingDownload download{.staging_folder = staging.path(), .file_extension = "kln"};
    const auto first = run(download, writing("outing bytes"));
    const auto second = run(download, writing("outing bytes"));
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(first->filename(), "outing.kln");
    EXPECT_NE(first->parent_path(), second->parent_path());
    EXPECT_EQ(first->parent_path().parent_path(), staging.path());
    EXPECT_EQ(first->parent_path().filename().string().size(), 36U);
    EXPECT_EQ(std::filesystem::file_size(*first), 12U);
    EXPECT_FALSE(std::filesystem::exists(first->parent_path() / "download.partial"));
    // Both downloads share one progress object, and `writing` sets the count instead of adding to
    // it, so two outings of 12 bytes leave 12 and not 24.
    EXPECT_EQ(download.progress->received, 12U);
}

TEST(DeviceOutingDownload, EveryFailureIsAnOutcomeAndLeavesNoFolder) {
    testing::TemporaryFolder staging;
    DeviceOutingDownload download{.staging_folder = staging.path(), .file_extension = "xkln"};
    const DeviceTransferClient failing =
        ending([](const TransferTarget& target) { std::ofstream(target.temporary) << "half"; },
               std::unexpected(std::string("The device download was interrupted.")));
    EXPECT_EQ(run(download, failing).error(), "The device download was interrupted.");
    EXPECT_EQ(entries(staging.path()), 0U);

    // Here the client itself fails, before there is a transfer to run; its text becomes the
    // outcome unchanged.
    const DeviceTransferClient no_client = [] {
        return std::expected<DeviceTransfer, std::string>(
            std::unexpected(std::string("no network stack")));
    };
    EXPECT_EQ(run(download, no_client).error(), "no network stack");

    // The staging folder is not made here: without it the download has nowhere to go.
    download.staging_folder = staging.path() / "gone";
    const auto missing = run(download, writing("x"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(std::filesystem::exists(staging.path() / "gone"));
}

TEST(DeviceOutingDownload, AFormatThatWouldLeaveTheJobsFolderIsRefusedBeforeAnythingIsWritten) {
    testing::TemporaryFolder staging;
    // Besides parent steps, an absolute path, a backslash and an empty format, the list has "vbo",
    // a harmless name that is refused as well: a format must be a supported one, not just free of
    // path characters.
    for (const char* format : {"../../escape", "kln/../../../x", "/tmp/x", "", "kln\\..", "vbo"}) {
        // The download's staging folder sits one level down, so a file that escaped into the
        // folder above would show as a second entry next to "session".
        const DeviceOutingDownload download{.staging_folder = staging.path() / "session",
                                            .file_extension = format};
        // Made by the test because the task does not create a missing staging folder, and its
        // absence would fail the download for another reason. Later rounds find it already there,
        // which is no error.
        std::filesystem::create_directories(download.staging_folder);
        const auto outcome = run(download, writing("outing bytes"));
        ASSERT_FALSE(outcome) << format;
        EXPECT_EQ(outcome.error(), "The link is not a supported device outing export.") << format;
        EXPECT_EQ(entries(staging.path()), 1U) << format;
        EXPECT_EQ(entries(download.staging_folder), 0U) << format;
    }
}

TEST(DeviceOutingDownload, ATransferThatLeavesOnlyItsPartialFileIsNoOuting) {
    testing::TemporaryFolder staging;
    const DeviceOutingDownload download{.staging_folder = staging.path(), .file_extension = "kln"};
    // Says it is done, but never moved the file into place.
    const DeviceTransferClient unfinished = ending(
        [](const TransferTarget& target) { std::ofstream(target.temporary) << "half of it"; }, {});
    // The transfer reports success, so this failure can only come from the task looking for the
    // final file itself.
    const auto outcome = run(download, unfinished);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "The device download is incomplete.");
    EXPECT_EQ(entries(staging.path()), 0U);
}

TEST(DeviceOutingDownload, ACancelledDownloadSaysSoAtOnceAndRemovesItsFolder) {
    testing::TemporaryFolder staging;
    const DeviceOutingDownload download{.staging_folder = staging.path(), .file_extension = "kln"};
    const DeviceTransferClient endless = ending(
        [](const TransferTarget& target) {
            std::ofstream file(target.temporary);
            // The loop ends only through the cancel flag, and each round counts the 5 bytes of
            // "chunk".
            while (!target.cancelled->load()) {
                file << "chunk";
                target.progress->received += 5;
                std::this_thread::sleep_for(1ms);
            }
        },
        std::unexpected(std::string("stopped")));
    // Waits for 20 received bytes, four chunks, so that the cancel falls in the middle of a
    // running transfer and not before it has started.
    std::thread cancel([&] {
        while (download.progress->received.load() < 20)
            std::this_thread::sleep_for(1ms);
        download.cancelled->store(true);
    });
    const auto outcome = run(download, endless);
    // The thread refers to the local `download`, and a failed ASSERT would return from the test,
    // so it is joined first.
    cancel.join();
    ASSERT_FALSE(outcome);
    // The transfer ended with "stopped", but after a cancel the task's own text takes its place.
    EXPECT_EQ(outcome.error(), "Download cancelled.");
    EXPECT_EQ(entries(staging.path()), 0U);
}

}  // namespace
}  // namespace kelvanor::desk
