/*
 * Drives an export job through its states and checks the words its notification shows for each.
 * Card opens a test window whose view renders the notification for one job entity; the tests edit
 * that job through change(), which also refreshes the window, and read the card back through
 * shows(), which redraws first. The last test goes the other way: a simulated click on the card
 * has to reach the job's cancel flag.
 */
#include "kelvanor-desk/files_panel/export_notification.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

struct CardView {
    kui::Entity<ExportJob> job;
    kui::AnyElement render(kui::Window&, kui::Context<CardView>& cx) {
        return export_notification_content(job, cx.app());
    }
};

struct Card {
    kui::TestApp test_app;
    kui::Entity<ExportJob> job;
    kui::WindowHandle window;

    // The comma expression sets the asset source and the widget kit before the job entity exists.
    // Members initialize in declaration order, so test_app, job and window must stay declared in
    // that order: the window's view copies the job handle.
    Card()
        : job((test_app.app().set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>()),
               orsolt::ui::init_widget_kit(test_app.app()),
               test_app.app().new_entity_with(ExportJob::make("/exports/lap3.mp4")))),
          window(test_app.open_window<CardView>(
              {1400, 300}, [this](kui::Window&, auto&) { return CardView{job}; })) {}

    // The edit receives the job without its context, so it cannot notify observers itself; the
    // explicit refresh marks the window for redrawing.
    void change(const std::function<void(ExportJob&)>& edit) {
        test_app.app().update(job, [&](ExportJob& j, auto&) { edit(j); });
        (void)test_app.app().update_window(window, [](kui::Window& w, kui::App&) { w.refresh(); });
    }
    std::vector<std::string> texts() {
        test_app.draw(window);
        std::vector<std::string> all;
        for (const kui::TextPrimitive* text :
             test_app.window(window).scene().all<kui::TextPrimitive>())
            all.push_back(std::string(text->line.text()));
        return all;
    }
    // Whether the card reads `text`; a long line may wrap onto the next.
    bool shows(const std::string& text) {
        // Every line gets a trailing space and the searched text does too, so a match must end at
        // a word's end: "Show" is not found in "Showing". The start is not anchored.
        std::string joined;
        for (const std::string& line : texts())
            joined += line + " ";
        return joined.find(text + " ") != std::string::npos;
    }
};

TEST(ExportNotification, FollowsTheJobFromPreparingToItsEnd) {
    Card card;
    EXPECT_TRUE(card.shows("Exporting lap3.mp4"));
    EXPECT_TRUE(card.shows("Preparing...  0%"));
    EXPECT_TRUE(card.shows("Cancel"));

    card.change([](ExportJob& j) {
        // The padding is deliberate: the card is expected to show the status trimmed, followed by
        // its own two spaces and the percentage.
        j.set_status("  Encoding video ");
        j.set_progress(5);
    });
    EXPECT_TRUE(card.shows("Encoding video  0%")) << "5 thousandths show as half a percent";
    card.change([](ExportJob& j) { j.set_progress(1000); });
    EXPECT_TRUE(card.shows("Encoding video  100%"));

    card.change([](ExportJob& j) { j.complete(); });
    EXPECT_TRUE(card.shows("Exported lap3.mp4"));
    EXPECT_TRUE(card.shows(export_saved_status));
    EXPECT_TRUE(card.shows("Show"));
    EXPECT_FALSE(card.shows("Cancel"));
}

TEST(ExportNotification, ACancelledOrFailedExportSaysSoWithoutClaimingASave) {
    Card cancelled;
    cancelled.change([](ExportJob& j) {
        j.request_cancel();
        j.cancel();
    });
    EXPECT_TRUE(cancelled.shows("Cancelled export of lap3.mp4"));
    EXPECT_FALSE(cancelled.shows(export_saved_status));
    EXPECT_FALSE(cancelled.shows("Show"));

    Card failed;
    failed.change([](ExportJob& j) { j.fail("No space left on device (os error 28)"); });
    EXPECT_TRUE(failed.shows("Could not export lap3.mp4"));
    EXPECT_TRUE(failed.shows("There is not enough free disk space to complete the operation."));
    EXPECT_FALSE(failed.shows(export_saved_status));
}

TEST(ExportNotification, CancelAsksTheRunningWriterToStop) {
    Card card;
    // No shows() call has drawn this card yet, and the button is looked up among the drawn
    // window's access nodes.
    card.test_app.draw(card.window);
    const auto& nodes = card.test_app.window(card.window).access_nodes();
    const auto cancel = std::find_if(nodes.begin(), nodes.end(), [](const auto& node) {
        return node.info.role == kui::AccessRole::button && node.info.label.view() == "Cancel";
    });
    ASSERT_NE(cancel, nodes.end());
    const kui::Point at{cancel->bounds.origin.x + cancel->bounds.size.width / 2,
                        cancel->bounds.origin.y + cancel->bounds.size.height / 2};
    card.test_app.simulate_mouse_move(card.window, at);
    card.test_app.simulate_mouse_down(card.window, at);
    card.test_app.simulate_mouse_up(card.window, at);
    // The click requests the stop without ending the job: the flag is set, and the card reads as
    // cleaning up at its unchanged progress, not as cancelled.
    EXPECT_TRUE(card.job.read(card.test_app.app()).cancel_flag->load());
    EXPECT_TRUE(card.shows("Cleaning up...  0%"));
}

}  // namespace
}  // namespace kelvanor::desk
