// The pixel transfer writes the frame as straight BGRA with the digest of exactly those bytes,
// and leaves no temporary folder behind, whether it finishes, is cancelled or runs out of time.
// Transfers share the one capture thread: one waiting for access leaves it to the others.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "kelvanor-application/capture/capture_preparation.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// Fills a frame with one colour, four bytes per pixel in the order red, green, blue, alpha. A
// frame of 200 by 120 holds 96,000 bytes.
CapturedFrame frame_of(std::uint32_t width, std::uint32_t height,
                       std::array<std::uint8_t, 4> rgba) {
    CapturedFrame frame;
    frame.width = width;
    frame.height = height;
    for (std::uint32_t i = 0; i < width * height; ++i)
        frame.pixels.insert(frame.pixels.end(), rgba.begin(), rgba.end());
    return frame;
}

// The access switch decides whether a transfer may go ahead or has to wait.
std::shared_ptr<Responsiveness> tracker_with_access(bool enabled) {
    auto tracker = Responsiveness::create();
    tracker->set_assistant_access(enabled);
    return tracker;
}

// The function gives 1 for any index and the array holds 1 in all four places, so the two agree
// and just the tracker's access setting varies between tests.
std::shared_ptr<const CaptureGuard> guard_of(std::shared_ptr<Responsiveness> tracker) {
    return std::make_shared<const CaptureGuard>(
        std::move(tracker), [](std::size_t) { return 1; },
        std::array<std::uint64_t, 4>{1, 1, 1, 1});
}

using Transferred = std::expected<TransferredPixels, ApplicationError>;

// Starts a transfer on `io`, the capture thread's stand-in; its result lands in `into`, and
// `then` runs once it has.
void start_transfer(
    asio::io_context& io, const CapturedFrame& frame, CaptureClock::time_point deadline,
    JobToken token, std::shared_ptr<const CaptureGuard> guard, std::optional<Transferred>& into,
    std::function<void()> then = [] {}) {
    // Nothing runs until the caller runs io. The frame is copied into shared ownership, so the
    // caller's frame need not outlive the transfer, but into is held by reference and has to.
    asio::co_spawn(io,
                   transfer_capture_pixels(std::make_shared<const CapturedFrame>(frame), deadline,
                                           std::move(token), std::move(guard)),
                   [&into, then = std::move(then)](std::exception_ptr, Transferred result) {
                       // The result is stored before then runs, so the callback can already look
                       // at it.
                       into = std::move(result);
                       then();
                   });
}

// One transfer run to its end.
Transferred transfer(const CapturedFrame& frame, CaptureClock::time_point deadline, JobToken token,
                     std::shared_ptr<const CaptureGuard> guard) {
    asio::io_context io;
    std::optional<Transferred> result;
    start_transfer(io, frame, deadline, std::move(token), std::move(guard), result);
    io.run();
    // run returns once no work is left, which is after the transfer has ended and its callback has
    // filled result.
    return std::move(*result);
}

// Runs one transfer per colour and checks the file's place, size, pixels and digest, then that the
// folder goes when the result gives up its share.
TEST(CapturePixels, TheFileHoldsStraightBgraAndItsDigestAndGoesWithItsLastShare) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> premultiplied_rgba;
        std::array<std::uint8_t, 4> bgra;
    };
    // Straight colour is the premultiplied value times 255 divided by alpha, rounded. For the half
    // transparent case, red 100 * 255 / 128 is 199.2 and becomes 199, green 50 * 255 / 128 is 99.6
    // and becomes 100. The bytes then go out as blue, green, red, alpha. With alpha 0 there is
    // nothing to divide by, and the pixel stays zero.
    const std::vector<Case> cases = {
        {"opaque", {200, 100, 50, 255}, {50, 100, 200, 255}},
        {"half transparent", {100, 50, 0, 128}, {0, 100, 199, 128}},
        {"transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Larger than one slice, so the slices join up.
        const CapturedFrame frame = frame_of(200, 120, c.premultiplied_rgba);
        auto transferred = transfer(frame, CaptureClock::now() + 10s, JobToken(),
                                    guard_of(tracker_with_access(true)));
        ASSERT_TRUE(transferred) << c.name << ": " << transferred.error().message;
        // Kept as a copy, because files is null after the reset below and the path is still needed
        // to check that the folder is gone.
        const auto folder = transferred->files->folder();
        EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
        EXPECT_TRUE(folder.filename().string().starts_with("kelvanor-capture-"));
        std::ifstream in(transferred->files->pixels(), std::ios::binary);
        // The extra parentheses round the first iterator keep the line from being read as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // Has to stop the test on a mismatch, since the check of the last pixel steps back four
        // bytes from the end.
        ASSERT_EQ(bytes.size(), frame.pixels.size()) << c.name;
        EXPECT_TRUE(std::equal(c.bgra.begin(), c.bgra.end(), bytes.begin())) << c.name;
        // The first pixel lies in the first slice and the last pixel in the final one, so a
        // conversion that covered just the beginning would show here.
        EXPECT_TRUE(std::equal(c.bgra.begin(), c.bgra.end(), bytes.end() - 4)) << c.name;
        telemetry::Sha256 hasher;
        // The digest is worked out again from the bytes read back, so it has to describe the file
        // and not the premultiplied frame.
        hasher.update(bytes);
        EXPECT_EQ(transferred->sha256, telemetry::to_hex(hasher.digest())) << c.name;
        // Gives up the last share of the files, which deletes the folder.
        transferred->files.reset();
        EXPECT_FALSE(std::filesystem::exists(folder)) << c.name;
    }
}

// The transfer's folders go to a temporary folder of this test's own, so captures that other
// tests run at the same time are not counted.
struct OwnTemporaryFolder {
    // Initialised before the constructor's body, so the folder is made in the ordinary temporary
    // place and TMPDIR points to it afterwards.
    std::filesystem::path path = testing::make_temporary_folder("kelvanor-pixels-test-");
    // On POSIX systems temp_directory_path looks at TMPDIR, so both the transfer and the counting
    // below land in this folder. The setting holds for the whole process, so the object has to
    // exist before the first transfer starts.
    OwnTemporaryFolder() { ::setenv("TMPDIR", path.c_str(), 1); }
    ~OwnTemporaryFolder() {
        ::unsetenv("TMPDIR");
        std::filesystem::remove_all(path);
    }
};

TEST(CapturePixels, CancellationAndTheDeadlineEndTheTransferWithoutLeavingFiles) {
    const OwnTemporaryFolder temporary;
    // Counts the capture folders at the moment of the call, so despite its name it also serves for
    // the check at the end. Adding the result of starts_with adds 1 for a match and 0 otherwise.
    const auto before = [] {
        std::size_t count = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            count += entry.path().filename().string().starts_with("kelvanor-capture-");
        return count;
    };
    const std::size_t folders = before();
    const CapturedFrame frame = frame_of(64, 64, {1, 2, 3, 255});

    JobToken cancelled;
    // Cancelled before the transfer starts, so the ten-second deadline plays no part in this
    // outcome.
    cancelled.cancel();
    auto stopped =
        transfer(frame, CaptureClock::now() + 10s, cancelled, guard_of(tracker_with_access(true)));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, "The job was cancelled.");

    // With assistant access off the transfer waits for it, until the deadline.
    auto late = transfer(frame, CaptureClock::now() + 100ms, JobToken(),
                         guard_of(tracker_with_access(false)));
    ASSERT_FALSE(late);
    // Running out of time is reported as busy with a delay of 250 ms, which tells the requester to
    // try again, unlike the cancellation above.
    EXPECT_EQ(late.error().code, ErrorCode::busy);
    EXPECT_EQ(late.error().retry_after_ms, 250u);
    EXPECT_EQ(late.error().message, "Pixel transfer deferred beyond the capture deadline.");
    EXPECT_LE(before(), folders) << "no capture folder is left behind";
}

// On one thread, a transfer waiting for assistant access to come back leaves the thread to
// another transfer, which finishes meanwhile; the waiting one ends when its job is cancelled.
TEST(CapturePixels, ATransferWaitingForAccessLeavesTheThreadToAnother) {
    const CapturedFrame frame = frame_of(200, 120, {1, 2, 3, 255});
    asio::io_context io;
    // A copy goes to the transfer, yet cancelling this one ends it, so copies of a token share
    // their state. cancel can be called on a const token.
    const JobToken gated_job;
    std::optional<Transferred> gated;
    std::optional<Transferred> open;
    // The waiting transfer is started first, so if it held on to the thread, the second could not
    // finish ahead of it.
    start_transfer(io, frame, CaptureClock::now() + 10s, gated_job,
                   guard_of(tracker_with_access(false)), gated);
    start_transfer(io, frame, CaptureClock::now() + 10s, JobToken(),
                   guard_of(tracker_with_access(true)), open, [&] {
                       // An empty optional means that the first transfer has not ended. Cancelling
                       // it here lets io run out of work well before the ten-second deadline.
                       EXPECT_FALSE(gated) << "the gated transfer still waits";
                       gated_job.cancel();
                   });
    io.run();
    ASSERT_TRUE(open && *open) << (open ? open->error().message : "no result");
    // Two layers again: the optional shows that the transfer ended, and the expected inside it
    // shows that it ended with an error.
    ASSERT_TRUE(gated);
    ASSERT_FALSE(*gated);
    EXPECT_EQ(gated->error().message, "The job was cancelled.");
}

TEST(CapturePixels, CaptureErrorsBecomeTheirApplicationErrors) {
    struct Case {
        CaptureError error;
        ErrorCode code;
        std::string message;
    };
    // One row for each kind of capture error used here. The last row carries a detail text, which
    // has to appear at the end of the message.
    const std::vector<Case> cases = {
        {{CaptureErrorKind::timed_out},
         ErrorCode::busy,
         "A fresh frame could not be captured in time. Wait for a natural redraw before "
         "retrying."},
        {{CaptureErrorKind::changed},
         ErrorCode::conflict,
         "The requested view changed before capture. Inspect the current context and retry."},
        {{CaptureErrorKind::cancelled}, ErrorCode::cancelled, "Frame capture was cancelled."},
        {{CaptureErrorKind::unsupported},
         ErrorCode::unavailable,
         "This renderer does not support asynchronous capture."},
        {{CaptureErrorKind::failed, "no GPU"},
         ErrorCode::unavailable,
         "Frame capture failed: no GPU"},
    };
    for (const Case& c : cases) {
        const ApplicationError error = capture_failure(c.error);
        EXPECT_EQ(error.code, c.code) << c.message;
        EXPECT_EQ(error.message, c.message);
        // Just the timed out case maps to busy, so it alone may suggest a delay before a retry.
        EXPECT_EQ(error.retry_after_ms.has_value(), c.code == ErrorCode::busy) << c.message;
    }
}

TEST(CaptureManifest, KeysComeInTheirOrderWithTheContextsOfTheSnapshot) {
    auto snapshot = std::make_shared<PublishedSnapshot>();
    snapshot->snapshot_id = Uuid::random_v4();
    snapshot->revision = 12;
    // Two of the four context documents are set. The other two are left out to show what the
    // manifest does with a document the snapshot lacks.
    snapshot->documents["workspace"] = std::make_shared<const Json>(Json{{"revision", 4}});
    snapshot->documents["windows"] = std::make_shared<const Json>(Json{{"revision", 2}});
    CapturePreparation preparation;
    preparation.arguments.window = Uuid::random_v4();
    preparation.snapshot = snapshot;
    CapturedFrame frame = frame_of(2, 2, {0, 0, 0, 255});
    const auto requested = CaptureClock::now();
    // 1234 us and 40 ms make 41.234 ms. Added to the request's wall clock time of 1,000,000 ms and
    // cut to whole milliseconds, that gives the 1,000,041 expected below.
    frame.captured_at = requested + 1234us + 40ms;
    // The scene was built 16.25 ms after the request. request_to_frame_ms is measured to this
    // moment, not to the capture, and rounded to one decimal: 16.3.
    frame.scene_built_at = requested + 16'250us;
    frame.renderer_frame = 9;
    // The wall clock time of the request is passed beside the steady one, as the manifest reports
    // Unix milliseconds. The final false comes back as context_current_after_readback.
    const Json manifest = capture_manifest(preparation, frame, requested, 1'000'000, false);
    std::vector<std::string> keys;
    for (const auto& [key, value] : manifest.items())
        keys.push_back(key);
    // Comparing the list of keys checks their order as well as their presence, which comparing two
    // JSON objects need not do.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "kind", "window", "target", "snapshot_id", "snapshot_revision", "renderer_frame",
                  "scene_generation", "requested_at_unix_ms", "captured_at_unix_ms",
                  "scene_built_after_request", "request_to_frame_ms", "context_matches_capture",
                  "context_current_after_readback", "visible_presentation_measured", "contexts"}));
    EXPECT_EQ(manifest["captured_at_unix_ms"], 1'000'041);
    EXPECT_DOUBLE_EQ(manifest["request_to_frame_ms"].get<double>(), 16.3);
    EXPECT_EQ(manifest["context_current_after_readback"], false);
    EXPECT_EQ(manifest["contexts"]["workspace"]["revision"], 4);
    // A document missing from the snapshot is written as null, so its key stays in the manifest
    // and a reader can tell that it was absent.
    EXPECT_TRUE(manifest["contexts"]["selection"].is_null());
    std::vector<std::string> contexts;
    for (const auto& [key, value] : manifest["contexts"].items())
        contexts.push_back(key);
    // The four names come in this fixed order, whichever of them the snapshot holds.
    EXPECT_EQ(contexts,
              (std::vector<std::string>{"workspace", "selection", "app_settings", "windows"}));
}

}  // namespace
}  // namespace kelvanor::application
