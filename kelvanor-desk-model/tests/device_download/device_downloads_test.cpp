// The downloads of a run: jobs keyed by their address, each following its transfer through its
// channel to one of the final states, and the clean-up at quit that cancels them and removes the
// session's folder.
#include "kelvanor-desk-model/device_download/device_downloads.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "device_download/device_http_standin.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using testing::DeviceHttpStandin;
using testing::DeviceReply;

// Builds the link directly from a parsed address, with the name as the later title.
application::DeviceOutingLink link_to(const std::string& url, std::string name = "Hot lap") {
    // The loopback is refused as a device address when a link is checked; the download itself
    // takes any address.
    auto parsed = application::parse_absolute_url(url);
    EXPECT_TRUE(parsed) << url;
    return {.url = *parsed, .format = "kln", .name = std::move(name)};
}

// Members are destroyed in reverse order, so the temporary folder outlives the app and the session
// whose files lie in it. The app reference needs test_app before it.
struct DownloadsRun {
    testing::TemporaryFolder temporary;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::shared_ptr<DeviceDownloadSession> session;

    DownloadsRun() {
        auto created = create_device_download_session(temporary.path());
        EXPECT_TRUE(created) << created.error();
        // The test keeps its own pointer to the session, so it can ask for the folder's path after
        // a clean-up has removed the folder.
        session = *created;
        DeviceDownloads::install(app, session);
    }
    // Applies every update of the job until its last, as the window's follower does.
    std::optional<std::filesystem::path> follow(StartedDownload& started) {
        std::optional<std::filesystem::path> finished;
        // receive waits for the next update, so the test needs no sleeps while a transfer runs.
        while (auto update = started.updates.receive()) {
            app.update(started.job, [&](DownloadJob& job, kui::Context<DownloadJob>& cx) {
                // A path comes back when the file is finished; a cancelled or failed job leaves
                // the result empty, which the tests use to tell them apart.
                if (auto path = job.apply_update(*update, cx))
                    finished = path;
            });
            // Progress is the one kind of update that others follow; anything else is final and
            // ends the loop.
            if (!std::holds_alternative<DownloadProgressed>(*update))
                break;
        }
        return finished;
    }
};

TEST(DeviceDownloads, AJobFollowsItsTransferToTheFinishedFileAndOpensIt) {
    DownloadsRun run;
    // 2,500,000 bytes, so that the size text below reads 2.5 MB with a megabyte of 1,000,000
    // bytes.
    DeviceHttpStandin device(DeviceReply{.body = std::string(2'500'000, 'k')});
    auto started = DeviceDownloads::start(run.app, link_to(device.url("/api/outings/abc/data")));
    ASSERT_TRUE(started);
    // Read before follow applies any update, so the job still shows its first state however fast
    // the transfer is.
    const DownloadJob& preparing = started->job.read(run.app);
    EXPECT_EQ(preparing.title, "Hot lap");
    EXPECT_EQ(preparing.message, "Preparing download…");
    EXPECT_EQ(preparing.state, DownloadJobState::Running);

    const auto finished = run.follow(*started);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->filename(), "outing.kln");
    // Two levels up, because the file lies in a folder of its own inside the session's folder.
    EXPECT_EQ(finished->parent_path().parent_path(), run.session->session());
    const DownloadJob& done = started->job.read(run.app);
    EXPECT_EQ(done.state, DownloadJobState::Completed);
    EXPECT_EQ(done.message, "Opening in Kelvanor");
    EXPECT_EQ(done.size_text(), "2.5 / 2.5 MB");
}

TEST(DeviceDownloads, ASecondLinkForAnAddressStillDownloadingStartsNothing) {
    DownloadsRun run;
    // The delay keeps the first download running while the second start is tried.
    DeviceHttpStandin device(DeviceReply{.body = "0123456789", .delay = 300ms});
    // The empty name makes the job fall back to the title "Device outing".
    const auto link = link_to(device.url("/api/outings/abc/data"), "");
    auto first = DeviceDownloads::start(run.app, link);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->job.read(run.app).title, "Device outing");
    // The address is what counts: the same link is refused while its job runs and accepted once
    // that job has ended.
    EXPECT_FALSE(DeviceDownloads::start(run.app, link));
    run.follow(*first);
    EXPECT_EQ(first->job.read(run.app).state, DownloadJobState::Completed);
    auto again = DeviceDownloads::start(run.app, link);
    ASSERT_TRUE(again) << "a finished job makes way for a new one";
    run.follow(*again);
    // Two requests for three starts show that the refused one did not reach the device.
    EXPECT_EQ(device.request_heads().size(), 2U);
}

// Devices that send their heads and then keep silent hold up only their own downloads: a third
// one starts downloading while the first two still wait for their bodies.
TEST(DeviceDownloads, DownloadsFromSilentDevicesRunSideBySide) {
    DownloadsRun run;
    constexpr int downloads = 3;
    std::vector<std::unique_ptr<DeviceHttpStandin>> devices;
    std::vector<StartedDownload> started;
    for (int i = 0; i < downloads; ++i) {
        // The device sends its head and no byte of the body, then holds the connection open, so
        // the download can neither finish nor fail by itself.
        devices.push_back(std::make_unique<DeviceHttpStandin>(
            DeviceReply{.body = std::string(1000, 'x'), .send_only = 0, .stall = true}));
        // Ten seconds for connecting and reading are long enough that no timeout ends a transfer
        // while the test looks at it.
        auto job = DeviceDownloads::start(
            run.app, link_to(devices.back()->url("/api/outings/" + std::to_string(i) + "/data")),
            DeviceHttpTimeouts{.connect = 10'000ms, .read = 10s});
        ASSERT_TRUE(job);
        started.push_back(std::move(*job));
    }
    for (auto& job : started) {
        // The first update arrives although no body byte was sent. For the third job it shows that
        // the two stalled ones do not block it.
        const auto first = job.updates.receive();
        ASSERT_TRUE(first);
        EXPECT_TRUE(std::holds_alternative<DownloadProgressed>(*first));
    }
    // try_receive does not wait, so an empty answer means that nothing has come since the first
    // progress.
    for (auto& job : started)
        EXPECT_FALSE(job.updates.try_receive()) << "each still waits for its body";
    // The stalled transfers would otherwise run until their timeout; the clean-up cancels them,
    // and follow then reads on to the final update.
    DeviceDownloads::clean_up(run.app);
    for (auto& job : started) {
        run.follow(job);
        EXPECT_EQ(job.job.read(run.app).state, DownloadJobState::Cancelled);
    }
}

// The threads of this process that run device transfers.
std::size_t download_threads() {
    std::size_t count = 0;
    // Linux lists a process's threads here, one folder for each.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        // The comm file holds the thread's name. If a thread ends in between, the file cannot be
        // opened, the name stays empty and is not counted.
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name == "kelvanor-dl" ? 1 : 0;
    }
    return count;
}

// However many downloads run, they share the runtime's two threads: five devices that keep
// silent after their heads each have their download under way, on two threads in all.
TEST(DeviceDownloads, ManyDownloadsShareTheRuntimesTwoThreads) {
    DownloadsRun run;
    // More downloads than worker threads, so a design with one thread per download would show up
    // in the count.
    constexpr int downloads = 5;
    std::vector<std::unique_ptr<DeviceHttpStandin>> devices;
    std::vector<StartedDownload> started;
    for (int i = 0; i < downloads; ++i) {
        devices.push_back(std::make_unique<DeviceHttpStandin>(
            DeviceReply{.body = std::string(1000, 'x'), .send_only = 0, .stall = true}));
        auto job = DeviceDownloads::start(
            run.app, link_to(devices.back()->url("/api/outings/" + std::to_string(i) + "/data")));
        ASSERT_TRUE(job);
        started.push_back(std::move(*job));
    }
    // Waiting for a first update from each job makes sure that all five are under way before the
    // threads are counted.
    for (auto& job : started) {
        const auto first = job.updates.receive();
        ASSERT_TRUE(first);
        EXPECT_TRUE(std::holds_alternative<DownloadProgressed>(*first));
    }
    // Equality also requires that both workers are there, not merely that there are no more than
    // two.
    EXPECT_EQ(download_threads(), DownloadRuntime::worker_count);
    DeviceDownloads::clean_up(run.app);
    for (auto& job : started)
        run.follow(job);
}

TEST(DeviceDownloads, ACancelledJobEndsCancelledAndAFailedOneWithItsText) {
    DownloadsRun run;
    // The reply comes after five seconds, which leaves the cancel time to arrive first.
    DeviceHttpStandin silent(DeviceReply{.body = "late", .delay = 5s});
    auto cancelled = DeviceDownloads::start(run.app, link_to(silent.url("/api/outings/a/data")));
    ASSERT_TRUE(cancelled);
    // Cancelling asks the transfer to stop; the job's last update is still read from the channel
    // by follow below.
    run.app.update(cancelled->job,
                   [](DownloadJob& job, kui::Context<DownloadJob>& cx) { job.cancel_job(cx); });
    EXPECT_FALSE(run.follow(*cancelled));
    EXPECT_EQ(cancelled->job.read(run.app).state, DownloadJobState::Cancelled);
    EXPECT_EQ(cancelled->job.read(run.app).message, "Download cancelled.");

    // The status line reaches the user: "404 Not Found" appears word for word in the job's
    // message.
    DeviceHttpStandin missing(DeviceReply{.status_line = "404 Not Found", .body = "no"});
    auto failed = DeviceDownloads::start(run.app, link_to(missing.url("/api/outings/b/data")));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(run.follow(*failed));
    EXPECT_EQ(failed->job.read(run.app).state, DownloadJobState::Failed);
    EXPECT_EQ(failed->job.read(run.app).message, "The device returned HTTP 404 Not Found.");
}

// Covers a known, an unknown and a zero total. Without a total the size shows what was received
// and the percentage stays 0; a total of zero must give 0 as well and not a division by zero. In
// the last case 1.25 becomes "1.2", since the exact half goes to the even digit.
TEST(DeviceDownloads, TheSizeAndPercentFollowTheKnownTotal) {
    const struct {
        std::optional<std::uint64_t> total;
        std::uint64_t received;
        const char* size;
        float percent;
    } cases[] = {
        {4'000'000, 1'000'000, "1.0 / 4.0 MB", 25.0F},
        {std::nullopt, 1'000'000, "1.0 MB", 0.0F},
        {0, 0, "0.0 / 0.0 MB", 0.0F},
        {3'000'000, 1'250'000, "1.2 / 3.0 MB", 41.666668F},
    };
    for (const auto& c : cases) {
        // The job is built from its fields alone, as both texts depend on nothing but these two
        // numbers.
        const DownloadJob job{.total = c.total, .received = c.received};
        EXPECT_EQ(job.size_text(), c.size);
        // Compared as floats with a small tolerance, because 1.25 of 3 million has no exact
        // percentage.
        EXPECT_FLOAT_EQ(job.percent(), c.percent);
    }
}

TEST(DeviceDownloads, TheCleanUpCancelsTheJobsAndRemovesTheSessionFolderOnce) {
    DownloadsRun run;
    // Twenty seconds is far beyond the five allowed below, so a clean-up that waited for the reply
    // would fail the test.
    DeviceHttpStandin silent(DeviceReply{.body = "late", .delay = 20s});
    auto started = DeviceDownloads::start(run.app, link_to(silent.url("/api/outings/a/data")));
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(50ms);  // the transfer is waiting for the device
    const auto began = std::chrono::steady_clock::now();
    DeviceDownloads::clean_up(run.app);
    // The bound covers cancelling, waiting for the transfer to stop and removing the folder.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_FALSE(std::filesystem::exists(run.session->session()));
    EXPECT_TRUE(std::filesystem::exists(run.session->root())) << "the root of all runs stays";
    // The channel outlives the clean-up, so the cancelled transfer's final update can still be
    // applied afterwards.
    EXPECT_FALSE(run.follow(*started));
    EXPECT_EQ(started->job.read(run.app).state, DownloadJobState::Cancelled);
    // A second call finds the folder gone and must do no harm.
    DeviceDownloads::clean_up(run.app);  // once is enough
    // The flag stays set after the clean-up rather than being cleared for later jobs.
    EXPECT_TRUE(run.session->job_cancel()->load()) << "a job after the clean-up starts cancelled";
}

TEST(DeviceDownloads, TheSessionFolderGoesAsALinkWithoutWhatItPointsTo) {
    testing::TemporaryFolder folder;
    const auto kept = folder.path() / "kept";
    std::filesystem::create_directories(kept);
    std::ofstream(kept / "file") << "stays";
    const auto link = folder.path() / "session-link";
    std::filesystem::create_directory_symlink(kept, link);
    // Success means that the link is gone; the folder it points to is checked separately below.
    EXPECT_TRUE(remove_session_folder(link, 3, 1ms));
    // The link's own status is asked for, since following it would find the folder that is meant
    // to stay.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::exists(kept / "file"));
    // A folder that does not exist counts as removed, so a clean-up may run where nothing was
    // made.
    EXPECT_TRUE(remove_session_folder(folder.path() / "never-made", 3, 1ms));
}

}  // namespace
}  // namespace kelvanor::desk
