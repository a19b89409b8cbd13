// The gallery's sample handlers on a real window.

#include "orsolt-ui/root/sample_click_handlers.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/chrome_window.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

using testing::ChromeWindow;

TEST(SampleClickHandlers, EveryRootSizeIsAppliedToTheWindows) {
    ChromeWindow w;
    for (float size : gallery_root_sizes_px) {
        gallery_scale_handler(size)(kui::ClickEvent{}, w.window(), w.app);
        EXPECT_TRUE(w.window().needs_draw()) << size;
        w.draw();
        EXPECT_EQ(Theme::global(w.app).font_size, size);
        EXPECT_EQ(w.window().rem_size(), size);
    }
    // The size already in effect still redraws.
    gallery_scale_handler(18)(kui::ClickEvent{}, w.window(), w.app);
    EXPECT_TRUE(w.window().needs_draw());
}

TEST(SampleClickHandlers, TheDialogSampleOpensTheExampleDialog) {
    ChromeWindow w;
    gallery_dialog_sample_handler()(kui::ClickEvent{}, w.window(), w.app);
    ASSERT_EQ(w.root().dialog_count(), 1u);
    w.draw();
    EXPECT_TRUE(w.root().dialogs()[0].focus_handle.is_focused(w.window()));
}

TEST(SampleClickHandlers, EachNotificationSampleIsANewNotification) {
    ChromeWindow w;
    auto handler = gallery_notification_sample_handler();
    handler(kui::ClickEvent{}, w.window(), w.app);
    handler(kui::ClickEvent{}, w.window(), w.app);
    const auto& cards = w.app.read(w.root().notification_list()).notifications();
    ASSERT_EQ(cards.size(), 2u);
    const Notification& first = w.app.read(cards[0]);
    EXPECT_EQ(first.title->view(), "Orsolt Telemetry");
    EXPECT_EQ(first.message->view(), "Operation completed");
    EXPECT_NE(first.key, w.app.read(cards[1]).key);
}

}  // namespace
}  // namespace orsolt::ui
