// A cloud operation's card tells the operation by its kind and its outcome as the window draws
// it: an upload or a download while it runs, then what became of it, a failure in the user's
// words rather than the runtime's.

#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"

#include "browser_fixture.hpp"
#include "drawn_cards.hpp"

#include <string>

namespace kelvanor::desk {
namespace {

struct CloudOperationCards : testing::BrowserFixture {
    CloudOperationCards() {
        change([&](OrsoltCloud& c) { c.notification_window = w.handle; });
    }
    void report(CloudRuntimeReport r) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(c, std::move(r), cx);
        });
    }
    std::string drawn() { return testing::drawn_card_texts(w); }
    bool shows(const std::string& texts, std::string_view text) {
        return texts.find(text) != std::string::npos;
    }
};

TEST_F(CloudOperationCards, RunningFailedAndCancelledOperationsReadAsUploadsAndDownloads) {
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_file_upload(upload_kind_track_definition,
                            {.file = folder / "ring.ktrck", .extras = {}},
                            {.id = "team-1", .name = "Team 1", .logo_url = {}}, cx);
    });
    const std::uint64_t upload = state().last_upload_id;
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.import_cloud_resource(
            {.kind = ManagedResourceKind::Lap, .id = "lap-7", .name = "Lap 7", .cells = {}}, cx);
    });
    const std::uint64_t download = state().last_upload_id;
    report(CloudJobEvent(JobProgress{.operation = download,
                                     .text = "Downloading...",
                                     .per_mille = 400,
                                     .done_bytes = 4,
                                     .total_bytes = 10}));

    auto texts = drawn();
    EXPECT_TRUE(shows(texts, "Uploading ring.ktrck"));
    EXPECT_TRUE(shows(texts, "Preparing...  0%"));
    EXPECT_TRUE(shows(texts, "Downloading Lap 7"));
    EXPECT_NE(w.button("Cancel"), nullptr) << "a running operation can be cancelled";

    report(CloudJobEvent(JobFailed{.operation = upload,
                                   .text = "error sending request: connection refused",
                                   .cancelled = false,
                                   .upload = true}));
    report(CloudJobEvent(
        JobFailed{.operation = download, .text = download_cancelled_message, .cancelled = true}));
    texts = drawn();
    EXPECT_TRUE(shows(texts, "Could not upload ring.ktrck"));
    EXPECT_TRUE(
        shows(texts, "The connection was interrupted. Check your connection and try again."));
    EXPECT_FALSE(shows(texts, "error sending request: connection refused"));
    EXPECT_TRUE(shows(texts, "Cancelled download of Lap 7"));
    EXPECT_FALSE(shows(texts, "Uploading ring.ktrck"));
    EXPECT_EQ(w.button("Cancel"), nullptr) << "an ended operation has nothing to cancel";
}

}  // namespace
}  // namespace kelvanor::desk
