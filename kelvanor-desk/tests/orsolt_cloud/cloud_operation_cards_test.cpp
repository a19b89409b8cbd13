// A cloud operation's card tells the operation by its kind and its outcome as the window draws
// it: an upload or a download while it runs, then what became of it, a failure in the user's
// words rather than the runtime's.

#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"

#include "browser_fixture.hpp"
#include "drawn_cards.hpp"
#include "orsolt-ui/icon/icon_name.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace kelvanor::desk {
namespace {

// Both ends of each test are real: reports enter through apply_runtime_report, and the texts,
// icons and buttons are read back from the window w. The operation ids must come from operations
// the model itself started, since a report names its card only by that id.
struct CloudOperationCards : testing::BrowserFixture {
    CloudOperationCards() {
        // The model is told which window takes its cards before a test starts an operation,
        // because the checks read the cards of w.
        change([&](OrsoltCloud& c) { c.notification_window = w.handle; });
    }
    // The report is taken by value and moved on inside the callback, so one call of this method
    // hands over one report. Reporting the same step twice needs two calls.
    void report(CloudRuntimeReport r) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(c, std::move(r), cx);
        });
    }
    std::string drawn() { return testing::drawn_card_texts(w); }
    // This is a plain substring search over the text of all drawn cards together. A hit does not
    // say which card holds the text, so tests with two cards use texts that carry the operation's
    // name, and a miss means that no card shows it.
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
    // The id is read before the next operation starts, because uploads and downloads both leave
    // their id in last_upload_id and the later start overwrites it.
    const std::uint64_t upload = state().last_upload_id;
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.import_cloud_resource(
            {.kind = ManagedResourceKind::Lap, .id = "lap-7", .name = "Lap 7", .cells = {}}, cx);
    });
    const std::uint64_t download = state().last_upload_id;
    // Only the download reports progress here. The upload stays at its opening stage, which is how
    // "Preparing...  0%" can be expected next to the download's card.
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

    // The raw connection error is fed in on purpose: the card has to turn it into advice for the
    // user, and the check that the raw text is absent shows that it was replaced and not merely
    // added to.
    report(CloudJobEvent(JobFailed{.operation = upload,
                                   .text = "error sending request: connection refused",
                                   .cancelled = false,
                                   .upload = true}));
    // A cancelled operation also ends through JobFailed. The cancelled flag selects the "Cancelled
    // download of" title and drops the text, so the message passed here must not turn up on the
    // card.
    report(CloudJobEvent(
        JobFailed{.operation = download, .text = download_cancelled_message, .cancelled = true}));
    // The drawn texts are a copy made at the time of the call, so they are fetched again after the
    // two outcomes.
    texts = drawn();
    EXPECT_TRUE(shows(texts, "Could not upload ring.ktrck"));
    EXPECT_TRUE(
        shows(texts, "The connection was interrupted. Check your connection and try again."));
    EXPECT_FALSE(shows(texts, "error sending request: connection refused"));
    EXPECT_TRUE(shows(texts, "Cancelled download of Lap 7"));
    EXPECT_FALSE(shows(texts, download_cancelled_message)) << "a cancelled card has no text";
    EXPECT_FALSE(shows(texts, "Uploading ring.ktrck"));
    // The lookup goes by the button's label over the whole window, so it finds nothing only when
    // both operations have ended.
    EXPECT_EQ(w.button("Cancel"), nullptr) << "an ended operation has nothing to cancel";
}

// An import's "Creating … import…" is the panel's status line: the card keeps its stage.
TEST_F(CloudOperationCards, AnImportsStatusGoesToTheStatusLineAndTheCardKeepsItsStage) {
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_file_upload(upload_kind_track_definition,
                            {.file = folder / "ring.ktrck", .extras = {}},
                            {.id = "team-1", .name = "Team 1", .logo_url = {}}, cx);
    });
    const std::uint64_t upload = state().last_upload_id;
    // The progress step comes first so that the card has a stage of its own that the following
    // status could overwrite. Without it, the check that the card keeps its stage would have
    // nothing to compare.
    report(CloudJobEvent(
        JobProgress{.operation = upload, .text = "Checking ring.ktrck", .per_mille = 50}));
    report(CloudJobEvent(
        JobStatus{.operation = upload, .text = "Creating trackDefinition import\u2026"}));
    EXPECT_EQ(state().status_text, "Creating trackDefinition import\u2026");
    const std::string texts = drawn();
    EXPECT_TRUE(shows(texts, "Checking ring.ktrck")) << texts;
    // The searched text leaves out the closing ellipsis, so the status is caught on a card even if
    // it were drawn with another ending.
    EXPECT_FALSE(shows(texts, "Creating trackDefinition import")) << texts;
}

// A finished upload with a page in the web app offers "Open" with the external-link icon; one
// without a page offers nothing.
TEST_F(CloudOperationCards, AnUploadWithAWebPageOffersOpenWithTheExternalLinkIcon) {
    // Each call starts a new operation and returns its id, so the two halves of the test report on
    // separate cards.
    const auto start_upload = [&] {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.start_file_upload(upload_kind_laps, {.file = folder / "laps.kln", .extras = {}},
                                {.id = "team-1", .name = "Team 1", .logo_url = {}}, cx);
        });
        return state().last_upload_id;
    };
    // Drawn icons are compared by their path, so the expected icon's path is looked up once and
    // copied into a string.
    const std::string link_icon(
        orsolt::ui::IconName::path(orsolt::ui::IconName::external_link).view());
    const auto link_icons = [&] {
        const auto icons = testing::drawn_card_icons(w);
        return std::count(icons.begin(), icons.end(), link_icon);
    };

    // The upload without a page goes first. The button lookup covers the whole window, so an Open
    // button already drawn for the other upload would make the null check fail.
    const std::uint64_t without_page = start_upload();
    report(CloudJobEvent(LapsUploaded{
        .operation = without_page,
        .laps = {.message = "Uploaded 1 lap to Orsolt Cloud.", .first_lap = std::nullopt}}));
    w.settle();
    EXPECT_EQ(w.button("Open"), nullptr) << "no page, no Open";
    EXPECT_EQ(link_icons(), 0);

    const std::uint64_t with_page = start_upload();
    // Apart from the message, first_lap is what differs from the first report: with a lap to point
    // at the card offers Open, with nullopt it does not.
    report(CloudJobEvent(LapsUploaded{
        .operation = with_page,
        .laps = {.message = "Uploaded 2 laps to Orsolt Cloud.", .first_lap = "lap-1"}}));
    w.settle();
    const auto* open = w.button("Open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(link_icons(), 1) << "Open carries the external-link icon";
}

// The element ids of the listed cards, oldest first.
std::vector<std::string> card_ids(testing::RootWindow& w) {
    // Settling first lets pending changes reach the list. A card without an element id is kept as
    // an empty string, so it shows up as a mismatch instead of vanishing from the comparison.
    w.settle();
    std::vector<std::string> ids;
    for (const auto& card : w.app.read(w.root().notification_list()).notifications())
        ids.push_back(w.app.read(card).key.element_id.value_or(""));
    return ids;
}

// A later step of an operation redraws its card where it stands, not as a new card over the
// newer ones; once the person closes the card, the operation keeps its record and its name, and
// its later steps show no second card.
TEST_F(CloudOperationCards, ProgressRedrawsTheCardInPlaceAndAClosedCardStaysClosed) {
    // The download starts first and is therefore the older card. If its progress removed and
    // re-added the card, it would land behind the upload and the order of ids would change.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.import_cloud_resource(
            {.kind = ManagedResourceKind::Lap, .id = "lap-7", .name = "Lap 7", .cells = {}}, cx);
    });
    const std::uint64_t download = state().last_upload_id;
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_file_upload(upload_kind_track_definition,
                            {.file = folder / "ring.ktrck", .extras = {}},
                            {.id = "team-1", .name = "Team 1", .logo_url = {}}, cx);
    });
    const std::uint64_t upload = state().last_upload_id;
    const std::vector<std::string> listed{cloud_operation_id_prefix + std::to_string(download),
                                          cloud_operation_id_prefix + std::to_string(upload)};
    ASSERT_EQ(card_ids(w), listed);

    report(CloudJobEvent(JobProgress{.operation = download,
                                     .text = "Downloading...",
                                     .per_mille = 400,
                                     .done_bytes = 4,
                                     .total_bytes = 10}));
    EXPECT_EQ(card_ids(w), listed) << "the download's card keeps its place";
    const std::string texts = drawn();
    // The line joins the stage, the byte counts and the share: 4 of 10 bytes, and 400 per mille
    // drawn as 40%.
    EXPECT_TRUE(shows(texts, "Downloading...  4 B / 10 B  40%")) << texts;

    const auto& cards = w.app.read(w.root().notification_list()).notifications();
    // The front card is the oldest one, the download's, as the comparison with the listed ids has
    // just shown.
    orsolt::ui::Notification::dismiss(cards.front(), w.window, w.app);
    // A dismissed card leaves the list only after its removal delay, so the test clock is moved on
    // by that time before the ids are read again.
    w.test_app.advance_clock(orsolt::ui::notification_removal_delay);
    EXPECT_EQ(card_ids(w), std::vector<std::string>{listed[1]});
    // The second argument differs from both names, so a lost record could not pass for a kept one.
    EXPECT_EQ(state().operation_label(download, "none"), "Lap 7");
    EXPECT_EQ(state().operation_label(upload, "none"), "ring.ktrck") << "the other card stays";

    // The steps after the card was closed, the outcome included, reach no card.
    report(CloudJobEvent(JobProgress{.operation = download,
                                     .text = "Downloading...",
                                     .per_mille = 800,
                                     .done_bytes = 8,
                                     .total_bytes = 10}));
    report(CloudJobEvent(JobFailed{.operation = download,
                                   .text = "error sending request: connection refused",
                                   .cancelled = false,
                                   .upload = false}));
    EXPECT_EQ(card_ids(w), std::vector<std::string>{listed[1]});
    // Looking the record up with at() throws if closing the card had erased it, so this line also
    // checks that the operation is still known.
    const auto& record = state().operation_notifications.at(download).content;
    // The state must hold an outcome before it is read as one: std::get throws on a variant that
    // holds another type.
    ASSERT_TRUE(std::holds_alternative<CloudOutcome>(record.state));
    EXPECT_EQ(std::get<CloudOutcome>(record.state).label, "Lap 7");
}

// A step reported after a cancel was asked for shows the runtime's stage; a download asked to
// cancel keeps its Cancel button disabled, while an upload's step tells its own state.
TEST_F(CloudOperationCards, AStepAfterACancelShowsTheReportedStage) {
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.import_cloud_resource(
            {.kind = ManagedResourceKind::Lap, .id = "lap-7", .name = "Lap 7", .cells = {}}, cx);
    });
    const std::uint64_t download = state().last_upload_id;
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_file_upload(upload_kind_track_definition,
                            {.file = folder / "ring.ktrck", .extras = {}},
                            {.id = "team-1", .name = "Team 1", .logo_url = {}}, cx);
    });
    const std::uint64_t upload = state().last_upload_id;
    // Both cancels are asked for before any step is reported, so the steps below arrive at
    // operations whose cancel is already pending.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.cancel_upload(download, cx);
        c.cancel_upload(upload, cx);
    });
    struct Case {
        std::uint64_t operation;
        const char* stage;
        bool cancel_disabled;
    };
    // The two kinds part here. The download's step keeps cancel_requested set, so its button stays
    // disabled, while the upload's step clears it again.
    for (const Case& k :
         {Case{download, "Writing file...", true}, Case{upload, "Uploading...", false}}) {
        report(CloudJobEvent(
            JobProgress{.operation = k.operation, .text = k.stage, .per_mille = 500}));
        // Reading the state as CloudProgress also shows that asking for a cancel does not end the
        // operation by itself; an outcome stored there would make std::get throw.
        const auto& card =
            std::get<CloudProgress>(state().operation_notifications.at(k.operation).content.state);
        EXPECT_EQ(card.message, k.stage);
        EXPECT_EQ(card.cancel_requested, k.cancel_disabled) << k.stage;
    }
}

}  // namespace
}  // namespace kelvanor::desk
