#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "cloud_fixture.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(state().pending_lap_choice) << "a choice is made once";
    EXPECT_EQ(w.button("Import selected laps"), nullptr);
}

TEST_F(LapChoice, CancellingTheUploadWithdrawsTheOfferedLaps) {
    run([](OrsoltCloud& c, auto& cx) { c.cancel_upload(5, cx); });
    const auto withdrawn = channel->of<WithdrawLapChoice>();
    ASSERT_EQ(withdrawn.size(), 1U);
    EXPECT_EQ(withdrawn[0]->token, "li-1");
    EXPECT_TRUE(cancel->load());
    EXPECT_EQ(w.button("Import selected laps"), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
