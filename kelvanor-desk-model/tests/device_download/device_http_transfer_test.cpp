// The device transfer against a real HTTP server on the loopback that stands in for the device.
#include "kelvanor-desk-model/device_download/device_http_transfer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "device_download/device_http_standin.hpp"
#include "device_download/download_on_runtime.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using testing::DeviceHttpStandin;
using testing::DeviceReply;

constexpr std::string_view outing_path = "/api/outings/abc/data";

// What one download gave: its outcome, and each progress report in the order it came, as the total
// to expect (none when unknown) and the bytes received so far.
struct Transferred {
    std::expected<std::filesystem::path, std::string> outcome;
    std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>> reports;
};

// One download through the whole task: a job folder in `staging`, then the transfer.
Transferred download(
    const std::string& url, const std::filesystem::path& staging,
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(),
    DeviceHttpTimeouts timeouts = {}) {
    // This text gives way to what the runtime helper returns, which uses the same words when no
    // outcome came in time.
    Transferred run{.outcome = std::unexpected(std::string("never sent")), .reports = {}};
    DeviceOutingDownload job{
        .staging_folder = staging, .file_extension = "kln", .cancelled = std::move(cancelled)};
    // The callback holds `run` by reference, so `run` has to be declared before the download
    // starts and stay alive until it has ended.
    job.progress->report = [&run](std::optional<std::uint64_t> total, std::uint64_t received) {
        run.reports.emplace_back(total, received);
    };
    // The client is built when the task calls this, not here, so the url and the timeouts are
    // captured by value.
    run.outcome = testing::download_on_runtime(
        job, [url, timeouts] { return build_device_http_client(url, timeouts); });
    return run;
}

// Counts direct children only: a job folder left behind counts as one whatever it holds, and 0
// means that the folder itself is gone and not just its files.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// Binary mode keeps the bytes as they are for the comparison. A file that cannot be opened reads
// as an empty string, which no body compared here is.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DeviceHttpTransfer, AnOutingStreamsIntoItsJobFolderAndIsRenamedWhenWhole) {
    testing::TemporaryFolder staging;
    const std::string body(300'000, 'k');
    DeviceHttpStandin device(DeviceReply{.body = body});
    const Transferred run = download(device.url(outing_path), staging.path());
    ASSERT_TRUE(run.outcome) << run.outcome.error();
    EXPECT_EQ(run.outcome->filename(), "outing.kln");
    // The outing lies at staging folder, job folder, outing.kln, so the staging folder is two
    // parents up.
    EXPECT_EQ(run.outcome->parent_path().parent_path(), staging.path());
    EXPECT_EQ(read_file(*run.outcome), body);
    EXPECT_FALSE(std::filesystem::exists(run.outcome->parent_path() / "download.partial"));
    // How many reports come between the first and the last depends on how the bytes arrive, so
    // only those two are pinned: 0 and then 300,000 received, both with the announced total.
    ASSERT_GE(run.reports.size(), 2U);
    EXPECT_EQ(run.reports.front(), std::pair(std::optional<std::uint64_t>(300'000), 0UL));
    EXPECT_EQ(run.reports.back(), std::pair(std::optional<std::uint64_t>(300'000), 300'000UL));

    const auto heads = device.request_heads();
    ASSERT_EQ(heads.size(), 1U);
    EXPECT_TRUE(heads[0].starts_with("GET /api/outings/abc/data HTTP/1.1\r\n")) << heads[0];
    EXPECT_NE(heads[0].find("User-Agent: Kelvanor\r\n"), std::string::npos) << heads[0];
}

// A device that sends its head and then nothing yet: the partial file is there and the job
// knows the size to come as soon as the head has ended, before any of the body.
TEST(DeviceHttpTransfer, TheHeadAloneMakesThePartialFileAndTellsTheExpectedSize) {
    testing::TemporaryFolder staging;
    // The head announces 1000 bytes, none follow, and the connection stays open, so the client
    // sees neither data nor an end.
    DeviceHttpStandin device(
        DeviceReply{.body = std::string(1000, 'x'), .send_only = 0, .stall = true});
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>> reports;
    bool partial_file_made = false;
    DeviceOutingDownload job{
        .staging_folder = staging.path(), .file_extension = "kln", .cancelled = cancelled};
    // The job folder's name is not known here, so every folder in staging is searched at the
    // moment of the report. The `|=` keeps a find from an earlier report.
    job.progress->report = [&](std::optional<std::uint64_t> total, std::uint64_t received) {
        reports.emplace_back(total, received);
        for (const auto& folder : std::filesystem::directory_iterator(staging.path()))
            partial_file_made |= std::filesystem::exists(folder.path() / "download.partial");
        *cancelled = true;  // what came so far is all this test needs
    };
    const std::optional<DownloadOutcome> outcome =
        testing::download_on_runtime(job, [url = device.url(outing_path)] {
            // The read limit of 1 s bounds the wait on the silent device should no report ever
            // come to set the cancel flag.
            return build_device_http_client(url,
                                            DeviceHttpTimeouts{.connect = 10'000ms, .read = 1s});
        });
    // Two layers are checked before the text is read: the optional must hold an outcome, and that
    // outcome must be a failure, since only a failure has an error.
    ASSERT_FALSE(reports.empty()) << (outcome && !*outcome ? outcome->error() : "");
    EXPECT_EQ(reports.front(), std::pair(std::optional<std::uint64_t>(1000), 0UL));
    EXPECT_TRUE(partial_file_made);
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error(), "Download cancelled.");
    EXPECT_EQ(entries(staging.path()), 0U);
}

// Every answer that is not a whole outing fails with its text and leaves no job folder.
TEST(DeviceHttpTransfer, AnswersThatAreNoWholeOutingFailAndLeaveNothing) {
    // The 999 bytes are whole by their own Content-Length, so only the header's 1000 shows that
    // one is missing. The 404 case expects "Not Found" although the device says "Nope": the text
    // follows the status code, not the device's wording, and 599 has no known one. Following the
    // redirect would lead to port 1 and so to another failure text. The cut body announces 2000
    // bytes and closes after 1000.
    const struct {
        const char* name;
        DeviceReply reply;
        std::string failure;
    } cases[] = {
        {"shorter than the decoded length",
         DeviceReply{.headers = {{"x-orsolt-decoded-content-length", "1000"}},
                     .body = std::string(999, 'x')},
         "The device download is incomplete."},
        {"an empty body without a length header", DeviceReply{.body = "", .announce_length = false},
         "The device download is incomplete."},
        {"a redirect, not followed",
         DeviceReply{.status_line = "302 Found",
                     .headers = {{"Location", "http://127.0.0.1:1/elsewhere"}}},
         "The device returned HTTP 302 Found."},
        {"not found", DeviceReply{.status_line = "404 Nope", .body = "missing"},
         "The device returned HTTP 404 Not Found."},
        {"a status without a reason", DeviceReply{.status_line = "599 Odd", .body = "odd"},
         "The device returned HTTP 599 <unknown status code>."},
        {"cut in the middle", DeviceReply{.body = std::string(2000, 'x'), .send_only = 1000},
         "The device download was interrupted.: "},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder staging;
        DeviceHttpStandin device(c.reply);
        const Transferred run = download(device.url(outing_path), staging.path());
        ASSERT_FALSE(run.outcome) << c.name;
        // Only the beginning is compared, because the interrupted case goes on after its colon
        // with a cause whose wording is not fixed here.
        EXPECT_TRUE(run.outcome.error().starts_with(c.failure))
            << c.name << ": " << run.outcome.error();
        EXPECT_EQ(entries(staging.path()), 0U) << c.name;
    }
}

// The decoded length wins over the body's own length when it reads as a plain number.
TEST(DeviceHttpTransfer, TheDecodedLengthCountsOnlyAsAPlainNumber) {
    // One leading plus is accepted, while a minus, a thousands separator, a trailing control
    // character or an empty value gives no length. 18446744073709551615 is the largest 64-bit
    // value; one more overflows and gives none instead of wrapping to 0.
    const struct {
        std::string value;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"1000", 1000},
        {"+1000", 1000},
        {"1,000", std::nullopt},
        {"-1000", std::nullopt},
        {"", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"10\x7f", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_decoded_length(c.value), c.length) << c.value;

    // The body has 10 bytes and a Content-Length of 10. A header taken as 1000 would make it look
    // incomplete, so success shows that the value was passed over.
    for (const char* ignored : {"1,000", "-10"}) {
        testing::TemporaryFolder staging;
        DeviceHttpStandin device(DeviceReply{
            .headers = {{"x-orsolt-decoded-content-length", ignored}}, .body = "0123456789"});
        const Transferred run = download(device.url(outing_path), staging.path());
        EXPECT_TRUE(run.outcome) << ignored << ": the Content-Length counts instead";
    }
}

TEST(DeviceHttpTransfer, NoDeviceIsANetworkFailureWithItsCause) {
    testing::TemporaryFolder staging;
    std::string url;
    {
        // The port is given by the system when the device is made, so the url must be taken while
        // it lives. Its destructor closes the listener and joins the thread before the download
        // begins.
        DeviceHttpStandin gone(DeviceReply{});
        url = gone.url(outing_path);
    }  // nothing listens on its port any more
    const Transferred run = download(url, staging.path());
    ASSERT_FALSE(run.outcome);
    EXPECT_TRUE(run.outcome.error().starts_with(
        "Could not connect to the device. Check its network connection.: "))
        << run.outcome.error();
    EXPECT_EQ(entries(staging.path()), 0U);
}

TEST(DeviceHttpTransfer, ACancelWhileTheDeviceKeepsSilentEndsAtOnce) {
    testing::TemporaryFolder staging;
    // The device would answer only after 5 s. Its destructor wakes that wait, so the test does not
    // have to sit it out.
    DeviceHttpStandin device(DeviceReply{.body = "late", .delay = 5s});
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::thread cancel([cancelled] {
        std::this_thread::sleep_for(100ms);
        *cancelled = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const Transferred run = download(device.url(outing_path), staging.path(), cancelled);
    // Joined before the first ASSERT, which returns from the test when it fails: destroying a
    // thread that is still joinable ends the whole program.
    cancel.join();
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(run.outcome.error(), "Download cancelled.");
    // The cancel comes after 100 ms and the answer after 5 s, so anything under 3 s means the
    // cancel was noticed during the silence.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "not after the device answered";
    EXPECT_EQ(entries(staging.path()), 0U);
}

TEST(DeviceHttpTransfer, ADeviceThatStopsSendingMidBodyTimesOutAsAnInterruption) {
    testing::TemporaryFolder staging;
    // Ten of the 1000 announced bytes arrive and the connection stays open. Unlike a body cut by a
    // close, nothing but the read limit can end this one.
    DeviceHttpStandin device(
        DeviceReply{.body = std::string(1000, 'x'), .send_only = 10, .stall = true});
    const Transferred run =
        download(device.url(outing_path), staging.path(), std::make_shared<std::atomic<bool>>(),
                 DeviceHttpTimeouts{.connect = 10'000ms, .read = 1s});
    ASSERT_FALSE(run.outcome);
    EXPECT_TRUE(run.outcome.error().starts_with("The device download was interrupted.: "))
        << run.outcome.error();
    EXPECT_EQ(entries(staging.path()), 0U);
}

// The limit holds for every read on its own: a pause longer than it ends the download even
// when the bytes before came fast, a shorter one does not, and a silent head counts too.
TEST(DeviceHttpTransfer, EachReadMustComeWithinTheReadLimitOfTheOneBefore) {
    struct Case {
        const char* name;
        DeviceReply reply;
        std::optional<std::string_view> failure;  // none: the outing arrives whole
    };
    // The paused cases send 150,000 bytes at once and the other 50,000 after the pause.
    const std::string body(200'000, 'p');
    // Against a limit of 1 s, 3500 ms of silence is too long and 300 ms is not. Silence before the
    // head gives the unreachable text even though the connection was made; the interrupted text
    // belongs to a body that has begun.
    const Case cases[] = {
        {"pause past the limit mid-body",
         {.body = body, .send_only = 150'000, .pause = 3500ms},
         device_interrupted_text},
        {"pause within the limit mid-body",
         {.body = body, .send_only = 150'000, .pause = 300ms},
         std::nullopt},
        {"silence before the head", {.body = body, .delay = 3500ms}, device_unreachable_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder staging;
        DeviceHttpStandin device(c.reply);
        const auto started = std::chrono::steady_clock::now();
        const Transferred run =
            download(device.url(outing_path), staging.path(), std::make_shared<std::atomic<bool>>(),
                     DeviceHttpTimeouts{.connect = 10'000ms, .read = 1s});
        // Comparing the content shows that the part after the pause was joined to the part before
        // it with nothing lost or doubled.
        if (!c.failure) {
            ASSERT_TRUE(run.outcome) << run.outcome.error();
            EXPECT_EQ(read_file(*run.outcome), body);
            continue;
        }
        ASSERT_FALSE(run.outcome) << "the stalled outing was kept";
        EXPECT_TRUE(run.outcome.error().starts_with(std::string(*c.failure) + ": "))
            << run.outcome.error();
        // 3400 ms lies below the device's 3500 ms of silence, so passing means the download gave
        // up before the device spoke again. It leaves 2.4 s of slack over the 1 s limit for a slow
        // machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3400ms) << "not given up in time";
        EXPECT_EQ(entries(staging.path()), 0U);
    }
}

}  // namespace
}  // namespace kelvanor::desk
