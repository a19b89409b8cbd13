// An expired session ends the operations it leaves behind: each card tells that the person must
// sign in again, and what the runtime reports about them later changes nothing.

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"

#include "browser_fixture.hpp"

namespace kelvanor::desk {
namespace {

using Kind = ManagedResourceKind;

// Drives the browser's cloud state without a runtime: operations are started through the state's
// own methods, and what a runtime would say about them is fed in by report(). The ids the start
// helpers return tie the two together, as keys of the cards and as the operation named in later
// job events.
struct CloudSessionExpiryTest : testing::BrowserFixture {
    CloudSessionExpiryTest() {
        change([&](OrsoltCloud& c) { c.notification_window = w.handle; });
    }
    void report(CloudRuntimeReport r) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(c, std::move(r), cx);
        });
    }
    // The id is read back from the state, so it must be taken before another operation starts and
    // replaces it.
    std::uint64_t start_track_upload(std::string file) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.start_file_upload(upload_kind_track_definition, {.file = folder / file, .extras = {}},
                                {.id = "team-1", .name = "Team 1", .logo_url = {}}, cx);
        });
        return state().last_upload_id;
    }
    // Downloads take their id from the same field as uploads, so one id names one card whichever
    // kind it is.
    std::uint64_t start_download(std::string id) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.import_cloud_resource({.kind = Kind::Lap, .id = id, .name = "Lap " + id, .cells = {}},
                                    cx);
        });
        return state().last_upload_id;
    }
    // The title and text of the operation's card as the window shows it.
    std::pair<std::string, std::string> card(std::uint64_t id) {
        // An id without a card throws here and fails the test.
        const auto& notice = state().operation_notifications.at(id).content;
        const auto* outcome = std::get_if<CloudOutcome>(&notice.state);
        // A card still in progress, or ended other than as an error, gives "not failed", so a
        // comparison with card() checks the kind of outcome as well as its text.
        if (!outcome || outcome->kind != orsolt::ui::NotificationKind::Error)
            return {"not failed", ""};
        return {notice.label(), outcome->message};
    }
};

TEST_F(CloudSessionExpiryTest, QueuedUploadsAndRunningDownloadsFailWithTheExpiredText) {
    const std::uint64_t first = start_track_upload("ring.ktrck");
    const std::uint64_t download = start_download("lap-7");
    const std::uint64_t second = start_track_upload("oval.ktrck");
    ASSERT_TRUE(store.read(w.app).download_in_progress(key(Kind::Lap, "lap-7")));
    // Set by hand so that the check after the expiry sees a text being cleared, not one that was
    // never there.
    change([](OrsoltCloud& c) { c.status_text = "Loading team resources\u2026"; });

    report(SessionReport{.sign_in = 1, .event = CloudSessionEvent(SessionExpired{})});
    EXPECT_FALSE(state().status_text.has_value()) << "the cards tell it; nothing is under way";

    // An upload's card is titled with its file name, a download's with the resource's name: "Lap "
    // + "lap-7" gives "Lap lap-7".
    for (const auto& [id, title] : std::vector<std::pair<std::uint64_t, std::string>>{
             {first, "ring.ktrck"}, {second, "oval.ktrck"}, {download, "Lap lap-7"}}) {
        EXPECT_EQ(card(id), std::make_pair(title, std::string(session_expired_message))) << id;
    }
    EXPECT_TRUE(state().upload_queue.empty());
    EXPECT_TRUE(state().running_uploads.empty()) << "no card offers a cancel any more";
    EXPECT_TRUE(state().running_downloads.empty());
    EXPECT_FALSE(store.read(w.app).download_in_progress(key(Kind::Lap, "lap-7")));
    // Three operations, three notifications: a failure shows in the operation's own card and adds
    // no second one.
    EXPECT_EQ(w.app.read(w.root().notification_list()).notifications().size(), 3u);

    // The runtime's own ends of those jobs arrive later: the cards keep the session's outcome.
    report(CloudJobEvent(
        JobFailed{.operation = download, .text = download_cancelled_message, .cancelled = true}));
    report(CloudJobEvent(JobFailed{.operation = first,
                                   .text = "The upload was cancelled.",
                                   .cancelled = true,
                                   .upload = true}));
    // Progress, unlike the two ends before it, would put a failed card back to running if it were
    // applied.
    report(
        CloudJobEvent(JobProgress{.operation = second, .text = "Uploading...", .per_mille = 500}));
    EXPECT_EQ(card(download).second, session_expired_message);
    EXPECT_EQ(card(first).second, session_expired_message);
    EXPECT_EQ(card(second).second, session_expired_message);
}

TEST_F(CloudSessionExpiryTest, ASignOutLeavesTheRunningOperationsToTheRuntime) {
    const std::uint64_t upload = start_track_upload("ring.ktrck");
    // Unlike an expiry, this leaves the upload registered as running until its own end is
    // reported.
    report(SessionReport{.sign_in = 1, .event = CloudSessionEvent(SessionSignedOut{})});
    EXPECT_TRUE(state().running_uploads.contains(upload));
    report(CloudJobEvent(JobFailed{.operation = upload,
                                   .text = "The upload was cancelled.",
                                   .cancelled = true,
                                   .upload = true}));
    EXPECT_FALSE(state().running_uploads.contains(upload));
    // Read directly, since card() would reduce this Info outcome to "not failed".
    const auto* outcome =
        std::get_if<CloudOutcome>(&state().operation_notifications.at(upload).content.state);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->kind, orsolt::ui::NotificationKind::Info);
    EXPECT_EQ(outcome->message, "") << "a cancelled card has no text";
}

}  // namespace
}  // namespace kelvanor::desk
