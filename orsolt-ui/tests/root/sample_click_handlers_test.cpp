// The gallery's sample handlers on a real window.

#include "orsolt-ui/root/sample_click_handlers.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/chrome_window.hpp"
#include "ui-framework/scene.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

using testing::ChromeWindow;

TEST(SampleClickHandlers, EveryRootSizeIsAppliedToTheWindows) {
    ChromeWindow w;
    for (float size : gallery_root_sizes_px) {
        gallery_scale_handler(size)(kui::ClickEvent{}, w.window(), w.app);
        // Checked before the draw because the handler itself has to ask for the frame; without
        // that request the old size would stay on screen.
        EXPECT_TRUE(w.window().needs_draw()) << size;
        w.draw();
        EXPECT_EQ(Theme::global(w.app).font_size, size);
        EXPECT_EQ(w.window().rem_size(), size);
    }
    // The size already in effect still redraws.
    gallery_scale_handler(18)(kui::ClickEvent{}, w.window(), w.app);
    // The loop ended with a draw, so a frame wanted here is owed to this last call.
    EXPECT_TRUE(w.window().needs_draw());
}

// The texts drawn in the last frame.
std::vector<std::string> drawn_texts(kui::Window& window) {
    // The texts are copied into strings of their own, so the result does not depend on the scene
    // once a later draw replaces it.
    std::vector<std::string> texts;
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        texts.push_back(line->line.text());
    return texts;
}

bool has_access_label(kui::Window& window, std::string_view label) {
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == label)
            return true;
    return false;
}

// The example is a plain dialog: its title and one line of text, the close button, no Cancel,
// and a press on the backdrop closes it.
TEST(SampleClickHandlers, TheDialogSampleOpensThePlainExampleDialog) {
    ChromeWindow w{{800, 600}};
    gallery_dialog_sample_handler()(kui::ClickEvent{}, w.window(), w.app);
    ASSERT_EQ(w.root().dialog_count(), 1u);
    w.draw();
    EXPECT_TRUE(w.root().dialogs()[0].focus_handle.is_focused(w.window()));
    const std::vector<std::string> texts = drawn_texts(w.window());
    // Compares whole texts: "Cancel" would not match a longer text that merely contains it, and a
    // message split over two texts would not be found.
    auto drawn = [&](std::string_view text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(drawn("Example dialog"));
    EXPECT_TRUE(drawn("Form controls, focus restoration, and actions share one surface."));
    EXPECT_FALSE(drawn("Cancel"));
    EXPECT_TRUE(has_access_label(w.window(), "Close"));
    // This point is 20 px from the left edge of the 800 px window and halfway down, so it meets
    // the backdrop beside the dialog. The count has to drop without another draw.
    w.press({20, 300});
    EXPECT_EQ(w.root().dialog_count(), 0u);
}

TEST(SampleClickHandlers, EachNotificationSampleIsANewNotification) {
    ChromeWindow w;
    // One handler is called twice, so the differing keys below must come from the calls and not
    // from making the handler.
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
