/*
 * Checks the cloud browser sheet from its size arithmetic up to what is drawn around it. The
 * geometry function is first tested alone against fixed numbers, and later tests call it again to
 * work out where the sheet must lie in a live window. Open state is read from two places, the
 * kit's root and the view behind the fixture's root handle, and the open and close tests expect
 * both to agree. Changes are settled before they are read back, and drawn text is found by walking
 * a freshly drawn scene together with its clips.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/root/cloud_browser_sheet.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "root/root_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using testing::RootFixture;

TEST(CloudSheetGeometry, FitsTheWindowWithItsMarginsAndNeverVanishes) {
    struct Case {
        float width, height, rem;
        root::CloudSheetGeometry expected;
    };
    // At a rem of 14 the largest window gets 1180 by 800, and a rem of 28 doubles that to 2360 by
    // 1600. The 1000 by 600 window is too small for it: 64 comes off the width and 96 off the
    // height, half of which, 48, is the top. Tiny windows floor both sides at 1, so a height of 60
    // gives a top of (60 - 1) / 2 = 29.5, while a height of 1 expects a top of 1 rather than 0.
    const Case cases[] = {
        {1920, 1080, 14, {1180, 800, 140}},  {1000, 600, 14, {936, 504, 48}},
        {40, 60, 14, {1, 1, 29.5F}},         {40, 1, 14, {1, 1, 1}},
        {3000, 2000, 28, {2360, 1600, 200}},
    };
    for (const Case& c : cases) {
        const auto got = root::cloud_sheet_geometry(c.width, c.height, c.rem);
        EXPECT_NEAR(got.width, c.expected.width, 0.05) << c.width << "x" << c.height;
        EXPECT_NEAR(got.height, c.expected.height, 0.05) << c.width << "x" << c.height;
        EXPECT_NEAR(got.top, c.expected.top, 0.05) << c.width << "x" << c.height;
    }
}

bool kit_sheet_open(RootFixture& f) {
    // Stays false if the update never runs its callback, so a failed update reads as a closed
    // sheet.
    bool open = false;
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        open = orsolt::ui::Root::read(w, a).sheet_open();
    });
    return open;
}

void toggle(RootFixture& f) {
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App&) {
        // Dispatch must report the action as handled; the settle below then lets its effects land
        // before a caller reads any state.
        EXPECT_TRUE(w.dispatch_action(ToggleOrsoltCloud{}));
    });
    f.settle();
}

TEST(CloudBrowserSheet, TheToolbarActionOpensTheSheetAndClosingItClearsTheOpenFlag) {
    RootFixture f;
    toggle(f);
    EXPECT_TRUE(kit_sheet_open(f));
    EXPECT_TRUE(f.app.read(f.root()).cloud_browser_open());

    // Escape inside the sheet is the kit's close gesture; the sheet lets it travel on.
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App&) {
        (void)w.dispatch_action(orsolt::ui::ui::Cancel{});
    });
    f.settle();
    EXPECT_FALSE(kit_sheet_open(f));
    EXPECT_FALSE(f.app.read(f.root()).cloud_browser_open());

    toggle(f);  // opens again after a close
    EXPECT_TRUE(kit_sheet_open(f));
    EXPECT_TRUE(f.app.read(f.root()).cloud_browser_open());
}

// The second toggle calls the function directly instead of dispatching the action, so closing is
// checked without relying on how the action is routed while the sheet is open.
TEST(CloudBrowserSheet, TogglingAnOpenBrowserClosesIt) {
    RootFixture f;
    toggle(f);
    ASSERT_TRUE(kit_sheet_open(f));
    (void)f.app.update_window(
        f.handle, [](kui::Window& w, kui::App& a) { root::toggle_cloud_browser(w, a); });
    f.settle();
    EXPECT_FALSE(kit_sheet_open(f));
    EXPECT_FALSE(f.app.read(f.root()).cloud_browser_open());
}

TEST(CloudBrowserSheet, TheSheetTakesTheWindowsSize) {
    RootFixture f;
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App& a) {
        const auto sheet = root::cloud_browser_sheet(orsolt::ui::Sheet::make(), w, a);
        const auto expected = root::cloud_sheet_geometry(w.viewport_size().width,
                                                         w.viewport_size().height, w.rem_size());
        // The sheet's single size value is its height; the width is not compared here. Both sides
        // come from the same viewport and rem within one update, so exact equality is enough.
        EXPECT_EQ(sheet.size_value, kui::DefiniteLength(kui::px(expected.height)));
        EXPECT_TRUE(sheet.close_callback);
        EXPECT_EQ(sheet.children.size(), 1U);
    });
}

// A drawn line of text: its box, and the part of it the clips around it leave visible (empty
// when it is cut away whole).
struct DrawnLine {
    kui::Bounds box;
    kui::Bounds visible;
};

// Walks the items in paint order, keeping the clips in force as a stack. The same stack is passed
// into nested opacity groups, so text inside a group is also cut by clips pushed outside it.
void visible_part(const kui::Scene& scene, std::string_view wanted, std::vector<kui::Bounds>& clips,
                  std::optional<DrawnLine>& found) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* clip = std::get_if<kui::PushClip>(&item)) {
            clips.push_back(clip->bounds);
        } else if (std::holds_alternative<kui::PopClip>(item)) {
            if (!clips.empty())
                clips.pop_back();
        } else if (const auto* group = std::get_if<kui::OpacityGroup>(&item)) {
            if (group->content)
                visible_part(*group->content, wanted, clips, found);
        } else if (const auto* text = std::get_if<kui::TextPrimitive>(&item)) {
            if (text->line.text() != wanted)
                continue;
            const kui::Bounds box{text->origin, {text->line.width(), text->line_height}};
            // With no clip in force the visible part equals the box, which is what lets a caller
            // test for an uncut line by comparing the two.
            kui::Bounds kept = box;
            for (const kui::Bounds& bound : clips)
                kept = kept.intersect(bound);
            // A later match overwrites an earlier one, so when the same text is drawn twice the
            // one painted last is reported.
            found = DrawnLine{box, kept};
        }
    }
}

// The line of text reading `wanted` in the window's frame; none when no such line is drawn.
std::optional<DrawnLine> drawn_line(RootFixture& f, std::string_view wanted) {
    // Draws first, so the scene walked below reflects the current state and not an earlier frame.
    f.test_app.draw(f.handle);
    std::vector<kui::Bounds> clips;
    std::optional<DrawnLine> found;
    visible_part(f.window().scene(), wanted, clips, found);
    return found;
}

void push_outcome(RootFixture& f, const std::string& title) {
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        orsolt::ui::Root::update(
            w, a,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                // Cloud outcomes stay until the person dismisses them.
                root.push_notification(orsolt::ui::Notification::make()
                                           .with_title(kui::SharedString(title))
                                           .with_message("Uploaded 1 lap to Orsolt Cloud.")
                                           .with_auto_hide(false),
                                       win, cx);
            });
    });
    f.settle();
    f.test_app.advance_clock(std::chrono::milliseconds(400));  // the card has slid in
    f.settle();
}

// Below the open browser a full-height window has room for one card: every card is laid out,
// the oldest first, and what shows of each lies below the browser and inside the window, which
// cuts the later ones.
TEST(CloudBrowserSheet, NotificationsBesideTheOpenBrowserShowOnlyBelowItAndInsideTheWindow) {
    RootFixture f;
    // Only the height is changed; it decides how much room is left under the sheet for cards.
    f.window().resize({f.window().viewport_size().width, 1080});
    toggle(f);
    ASSERT_TRUE(kit_sheet_open(f));
    const std::vector<std::string> titles{"Imported FP1 Run 01", "Imported Lakeside Walk",
                                          "Uploaded Run05.vbo"};
    for (const std::string& title : titles)
        push_outcome(f, title);

    const kui::Size viewport = f.window().viewport_size();
    // In the geometry table, 1920 by 1080 at a rem of 14 gives a top of 140 and a height of 800:
    // the sheet then ends at 940 and leaves 140 below it.
    const root::CloudSheetGeometry sheet =
        root::cloud_sheet_geometry(viewport.width, viewport.height, f.window().rem_size());
    for (const std::string& title : titles) {
        const auto line = drawn_line(f, title);
        ASSERT_TRUE(line) << title << " is laid out";
        if (line->visible.size.height <= 0)
            continue;  // wholly past the window's edge
        EXPECT_GE(line->visible.origin.y, sheet.top + sheet.height) << title << " shows over it";
        EXPECT_LE(line->visible.origin.y + line->visible.size.height, viewport.height) << title;
        EXPECT_LE(line->visible.origin.x + line->visible.size.width, viewport.width) << title;
    }
    // The loop has already asserted that every title is drawn, so both lookups are dereferenced
    // without another check.
    const auto oldest = drawn_line(f, titles.front());
    EXPECT_TRUE(oldest->visible == oldest->box) << "the oldest card stands whole below the browser";
    const auto newest = drawn_line(f, titles.back());
    EXPECT_FALSE(newest->visible == newest->box) << "the window has no room for every card";
    // All three notifications are still held by the list, so the newest one is cut by lack of room
    // and not because it was dropped.
    const auto& list = f.app.read(orsolt::ui::Root::read(f.window(), f.app).notification_list());
    EXPECT_EQ(list.notifications().size(), titles.size());
}

}  // namespace
}  // namespace kelvanor::desk
