// What the worker writes for the user (export packages, downloads) takes the mode the user's
// umask allows of 0666, never a fixed one. The umask is set only in the worker's own process or
// a forked child, so this process keeps its own.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "transfer/staging_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using testing::admit_recorded_file;
using testing::AdmittedBoundary;
using testing::open_testdata;
using testing::query_of;
using testing::TempFolder;
using testing::WorkerProcess;
namespace fs = std::filesystem;

constexpr mode_t masks[] = {077, 022, 002};

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The worker program, started by a shell that sets the umask first.
WorkerProcess worker_under_umask(mode_t mask) {
    char script[64];
    std::snprintf(script, sizeof script, "umask %03o && exec \"$0\" --persistent",
                  static_cast<unsigned>(mask));
    return WorkerProcess({"-c", script, KELVANOR_ANALYSIS_PROGRAM}, false, "/bin/sh");
}

TEST(NewFileModes, AnExportPackageHasTheModeTheUmaskAllows) {
    for (const mode_t mask : masks) {
        WorkerProcess worker = worker_under_umask(mask);
        const telemetry::StorageHandle storage = open_testdata("ibt/amg.ibt");
        const application::Uuid id = application::Uuid::random_v4();
        const AdmittedBoundary boundary = admit_recorded_file(worker, id, storage);
        const auto channel = telemetry::TelemetryFile::from_storage(storage).channels().front();
        const TempFolder folder;
        const fs::path destination = folder.path / "rows.zip";
        worker.value_of(
            "telemetry",
            query_of(id, boundary,
                     {{"query", "export"},
                      {"destination", destination.string()},
                      {"temporary", folder.staging()},
                      {"format", "csv"},
                      {"offset", 0},
                      {"count", 10},
                      {"channels", {{{"system", channel.system}, {"name", channel.name}}}}}));
        EXPECT_EQ(mode_of(destination), 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

// Downloads from the cloud and from a device are written into a staging file and published
// under their name.
TEST(NewFileModes, APublishedDownloadHasTheModeTheUmaskAllows) {
    for (const mode_t mask : masks) {
        const TempFolder folder;
        const fs::path destination = folder.path / "outing.kln";
        const pid_t child = ::fork();
        if (child == 0) {
            ::umask(mask);
            auto file = transfer::StagingFile::create(folder.path / ".outing.partial");
            const std::uint8_t bytes[] = {1, 2, 3};
            const bool published = file && file->write(bytes) && file->flush_to_disk() &&
                                   file->close() && file->publish(destination);
            ::_exit(published ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(mode_of(destination), 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

}  // namespace
}  // namespace kelvanor::worker
