// The window publishes its pages, with the names of their tabs, and the active page while it
// draws; a frame that changes nothing stores nothing.

#include "kelvanor-desk/root/page_directory.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "settings/settings_window_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::SettingsWindowFixture;

// Where the stored directory lives: a stored directory is a new one.
std::uintptr_t stored(const kui::App& app) {
    // The address is kept as a number so that it can be compared later without keeping a pointer
    // to a directory that may have been replaced.
    return reinterpret_cast<std::uintptr_t>(app.try_global<PageDirectory>());
}

// The refresh comes before the draw so that a frame is drawn even when no edit asked for one,
// which the check for unchanged frames relies on.
void draw(SettingsWindowFixture& f) {
    f.window().refresh();
    f.test_app.draw(f.handle);
}

TEST(PageDirectory, FollowsThePagesTheirNamesAndTheActivePageAndIsStoredOnlyWhenItChanged) {
    SettingsWindowFixture f(true);
    draw(f);
    const PageDirectory* directory = f.app.try_global<PageDirectory>();
    ASSERT_NE(directory, nullptr);
    ASSERT_EQ(directory->pages.size(), 1U);
    EXPECT_EQ(directory->pages[0].name, "Laps");
    ASSERT_TRUE(directory->active);
    const kui::EntityId laps = directory->pages[0].page.id();
    EXPECT_EQ(directory->active->id(), laps);

    const std::uintptr_t first = stored(f.app);
    draw(f);
    EXPECT_EQ(stored(f.app), first) << "a frame that changes nothing stores nothing";

    const kui::EntityId corners = f.add_page("Corners");
    draw(f);
    // The pointer is fetched again after a draw that changes the directory, since the earlier one
    // may refer to the replaced object.
    directory = f.app.try_global<PageDirectory>();
    ASSERT_EQ(directory->pages.size(), 2U);
    EXPECT_EQ(directory->pages[1].page.id(), corners);
    EXPECT_EQ(directory->pages[1].name, "Corners");

    const auto root = *root::root_of_window(f.window(), f.app);
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        a.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            view.rename_page(view.pages()[0].sequence, "Braking", w, cx);
        });
    });
    // Read after the rename but before the draw: the new name is published by drawing, not by the
    // edit itself.
    const std::uintptr_t before_rename = stored(f.app);
    draw(f);
    EXPECT_NE(stored(f.app), before_rename) << "a renamed page is a changed directory";
    directory = f.app.try_global<PageDirectory>();
    EXPECT_EQ(directory->pages[0].name, "Braking");

    f.remove_page(corners);
    f.remove_page(laps);
    draw(f);
    directory = f.app.try_global<PageDirectory>();
    // The directory is compared with the root's own list and not with a fixed count, so it must
    // agree with whatever the two removals left.
    const root::Root& shown = root.read(f.app);
    ASSERT_EQ(directory->pages.size(), shown.pages().size());
    EXPECT_EQ(directory->active.has_value(), shown.has_active_page());
}

}  // namespace
}  // namespace kelvanor::desk
