#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"

#include "cloud_fixture.hpp"
#include "drawn_lines.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace kelvanor::desk {
namespace {

// The panel as a view of its own, drawn anew whenever the cloud state changes.
struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

struct LapChoice : testing::CloudFixture {
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    LapChoice() {
        change([&](OrsoltCloud& c) {
            c.tab = CloudTab::laps;
            c.running_uploads[5] = cancel;
            c.upload_queue = {5};
            c.status_text = "Choose the laps to add to Orsolt Cloud.";
            c.pending_lap_choice =
                PendingLapChoice{.token = "li-1",
                                 .candidate_laps = {lap_candidate_label(std::nullopt, 0, 83456),
                                                    lap_candidate_label(7, 4, 98765),
                                                    lap_candidate_label(8, 9, 99001)},
                                 .lap_indices = {0, 4, 9}};
        });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(900))
                                                               .h(kui::px(600))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
};

TEST_F(LapChoice, TheDetectedLapsAreToggledAndTheChosenOnesSentInTheCloudsOrder) {
    EXPECT_NE(w.node(kui::AccessRole::label, "Choose from 3 detected laps"), nullptr);
    const auto* import = w.button("Import selected laps");
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->info.state.disabled) << "nothing is chosen yet";

    ASSERT_TRUE(w.click("Lap 8  1:39.001"));
    ASSERT_TRUE(w.click("Lap 1  1:23.456")) << "a lap without number is its index plus 1";
    ASSERT_TRUE(w.click("Lap 7  1:38.765"));
    ASSERT_TRUE(w.click("Lap 7  1:38.765")) << "a second click takes it out again";
    ASSERT_TRUE(w.click("Import selected laps"));

    const auto sent = channel->of<ImportLapChoice>();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]->upload_id, 5U);
    EXPECT_EQ(sent[0]->token, "li-1");
    EXPECT_EQ(sent[0]->lap_indices, (std::vector<std::uint32_t>{0, 9}));
    EXPECT_EQ(sent[0]->cancel, cancel);
    // The upload's own card tells the import of the chosen laps.
    const auto& progress =
        std::get<CloudProgress>(state().operation_notifications.at(5).content.state);
    EXPECT_EQ(progress.message, "Importing selected laps...");
    EXPECT_FLOAT_EQ(progress.progress, 97);
    EXPECT_FALSE(progress.cancel_requested);

    // The laps stay offered, the choice shown, until the upload ends; the choice is made once.
    EXPECT_EQ(state().status_text, "Choose the laps to add to Orsolt Cloud.");
    import = w.button("Import selected laps");
    ASSERT_NE(import, nullptr) << "the laps stay offered while they are imported";
    EXPECT_TRUE(import->info.state.disabled);
    ASSERT_TRUE(w.click("Lap 7  1:38.765"));
    EXPECT_EQ(state().lap_choice_selection, (std::set<std::uint32_t>{0, 9}));
    run([](OrsoltCloud& c, auto& cx) { c.import_selected_lap_candidates(cx); });
    EXPECT_EQ(channel->of<ImportLapChoice>().size(), 1U) << "nothing is sent twice";

    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        apply_runtime_report(
            c,
            CloudJobEvent(LapsUploaded{
                .operation = 5,
                .laps = {.message = "Uploaded 2 laps to Orsolt Cloud.", .first_lap = "lap-1"}}),
            cx);
    });
    EXPECT_FALSE(state().pending_lap_choice) << "the upload's end takes the laps away";
    EXPECT_NE(state().status_text, "Choose the laps to add to Orsolt Cloud.");
    EXPECT_EQ(w.button("Import selected laps"), nullptr);
}

// While uploads are blocked the press still tells its message but sends nothing, and the
// choice can be sent once the cloud is ready again.
// The choice's title stands out from the laps at weight 500.
TEST_F(LapChoice, TheChoiceTitleIsDrawnAtWeight500) {
    EXPECT_EQ(testing::drawn_weight(w, "Choose from 3 detected laps"), 500);
}

// The Laps tab is shown by the offered choice without a load of its own: a click on it, though
// it is the tab on show, asks for its first page; a second click asks no more.
TEST_F(LapChoice, AClickOnTheLapsTabShownLoadsItsFirstPage) {
    change([](OrsoltCloud& c) { c.panel_open = true; });
    const auto laps = static_cast<std::size_t>(CollectionKind::laps);
    ASSERT_FALSE(state().first_page_asked[laps]);
    ASSERT_TRUE(w.click("Laps"));
    EXPECT_TRUE(state().first_page_asked[laps]);
    ASSERT_TRUE(state().last_queries[laps].has_value());
    EXPECT_EQ(state().status_text, "Filtering laps\u2026");
    change([](OrsoltCloud& c) { c.status_text.reset(); });
    ASSERT_TRUE(w.click("Laps"));
    EXPECT_FALSE(state().status_text) << "the first page was asked for already";
}

TEST_F(LapChoice, WhileUploadsAreBlockedTheImportShowsItsMessageAndSendsNothing) {
    ASSERT_TRUE(w.click("Lap 8  1:39.001"));
    change([](OrsoltCloud& c) { c.offline = true; });
    run([](OrsoltCloud& c, auto& cx) { c.import_selected_lap_candidates(cx); });
    EXPECT_TRUE(channel->of<ImportLapChoice>().empty());
    const auto& progress =
        std::get<CloudProgress>(state().operation_notifications.at(5).content.state);
    EXPECT_EQ(progress.message, "Importing selected laps...");
    EXPECT_FALSE(state().pending_lap_choice->sent);

    change([](OrsoltCloud& c) { c.offline = false; });
    run([](OrsoltCloud& c, auto& cx) { c.import_selected_lap_candidates(cx); });
    EXPECT_EQ(channel->of<ImportLapChoice>().size(), 1U);
}

// Once the choice went, a cancel stops the import at its flag; there is no offer left to
// withdraw.
TEST_F(LapChoice, CancellingAfterTheChoiceWentStopsTheImportWithoutAWithdrawal) {
    ASSERT_TRUE(w.click("Lap 8  1:39.001"));
    ASSERT_TRUE(w.click("Import selected laps"));
    run([](OrsoltCloud& c, auto& cx) { c.cancel_upload(5, cx); });
    EXPECT_TRUE(cancel->load());
    EXPECT_TRUE(channel->of<WithdrawLapChoice>().empty());
    const auto& progress =
        std::get<CloudProgress>(state().operation_notifications.at(5).content.state);
    EXPECT_EQ(progress.message, "Cancelling...");
    EXPECT_TRUE(progress.cancel_requested);
}

// With no upload waiting, the import is an operation of its own: the next id, queued with a
// cancel flag of its own, its card telling "selected laps"; asking again reuses it.
TEST_F(LapChoice, WithNoQueuedUploadTheImportQueuesAnOperationOfItsOwn) {
    change([](OrsoltCloud& c) {
        c.running_uploads.clear();
        c.upload_queue.clear();
        c.last_upload_id = 7;
    });
    ASSERT_TRUE(w.click("Lap 8  1:39.001"));
    ASSERT_TRUE(w.click("Import selected laps"));

    EXPECT_EQ(state().upload_queue, (std::deque<std::uint64_t>{8}));
    const auto sent = channel->of<ImportLapChoice>();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]->upload_id, 8U);
    ASSERT_TRUE(state().running_uploads.contains(8));
    EXPECT_EQ(sent[0]->cancel, state().running_uploads.at(8));
    EXPECT_FALSE(sent[0]->cancel->load());
    EXPECT_EQ(state().operation_label(8, "none"), "selected laps");

    run([](OrsoltCloud& c, auto& cx) {
        c.show_lap_import_progress("Choose which detected laps to import.", cx);
    });
    EXPECT_EQ(state().last_upload_id, 8U) << "the queued import is reused";
    const auto& progress =
        std::get<CloudProgress>(state().operation_notifications.at(8).content.state);
    EXPECT_EQ(progress.label, "selected laps");
    EXPECT_EQ(progress.message, "Choose which detected laps to import.");
    EXPECT_FLOAT_EQ(progress.progress, 97);
}

TEST_F(LapChoice, CancellingTheUploadWithdrawsTheOfferedLaps) {
    run([](OrsoltCloud& c, auto& cx) { c.cancel_upload(5, cx); });
    const auto withdrawn = channel->of<WithdrawLapChoice>();
    ASSERT_EQ(withdrawn.size(), 1U);
    EXPECT_EQ(withdrawn[0]->token, "li-1");
    EXPECT_TRUE(cancel->load());
    EXPECT_EQ(w.button("Import selected laps"), nullptr);
}

// A chosen lap carries the check icon and an unchosen one none; a lap is chosen by its index in the
// cloud, so it stays chosen when the offered list changes around it.
TEST_F(LapChoice, AChosenLapShowsTheCheckAndStaysChosenByItsIndex) {
    const auto checks_inside = [&](const char* label) {
        const auto* lap = w.button(label);
        EXPECT_NE(lap, nullptr) << label;
        int count = 0;
        for (const kui::SvgPrimitive* svg : w.window.scene().all<kui::SvgPrimitive>()) {
            count += lap && svg->path.view() == "icons/check.svg" &&
                     lap->bounds.contains(svg->bounds.center());
        }
        return count;
    };
    EXPECT_EQ(checks_inside("Lap 8  1:39.001"), 0);
    ASSERT_TRUE(w.click("Lap 8  1:39.001"));
    EXPECT_EQ(state().lap_choice_selection, (std::set<std::uint32_t>{9}));
    EXPECT_EQ(checks_inside("Lap 8  1:39.001"), 1);
    EXPECT_EQ(checks_inside("Lap 1  1:23.456"), 0);

    change([](OrsoltCloud& c) {
        c.pending_lap_choice->candidate_laps.erase(c.pending_lap_choice->candidate_laps.begin());
        c.pending_lap_choice->lap_indices.erase(c.pending_lap_choice->lap_indices.begin());
    });
    w.settle();
    EXPECT_EQ(checks_inside("Lap 8  1:39.001"), 1) << "the lap moved up one place";
    EXPECT_EQ(checks_inside("Lap 7  1:38.765"), 0);
    ASSERT_TRUE(w.click("Import selected laps"));
    const auto sent = channel->of<ImportLapChoice>();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]->lap_indices, (std::vector<std::uint32_t>{9}));
}

}  // namespace
}  // namespace kelvanor::desk
