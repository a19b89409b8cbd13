// The settings tab list in a real window: choosing by click and keyboard, the remove tiles that
// never also choose their tab, the disabled add button, and scrolling only on a new selection.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kelvanor-desk/components/tab_list/tab_list.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

// Drives a three-tab list in a test window with simulated mouse and key input and checks what it
// reports back. The view's callbacks write to a shared record that the fixture holds too, so a
// test reads the outcome there without reaching into the view. Positions come from the last drawn
// frame, which is why clicks settle the window before returning. The last test opens no window and
// steps the scroll decision through a row of selections.
struct Calls {
    std::vector<std::size_t> selected;
    std::vector<std::size_t> removed;
    int added = 0;
};

struct Owner {
    std::shared_ptr<Calls> calls;
    std::size_t count = 3;
    // Nothing in the callbacks writes here, so the list is still rendered with the first tab
    // selected after another one has been chosen.
    std::optional<std::size_t> selected = 0;
    bool add_disabled = false;
    kui::AnyElement render(kui::Window& window, kui::Context<Owner>& cx) {
        // The labels are moved into the list, so each render builds them again. They count from 1
        // while the callbacks report from 0: choosing "Axis 3" records 2.
        std::vector<kui::SharedString> labels;
        for (std::size_t n = 0; n < count; ++n)
            labels.emplace_back("Axis " + std::to_string(n + 1));
        auto list = TabList("test-axes-1", std::move(labels), selected)
                        .on_select([calls = calls](std::size_t i, kui::Window&, kui::App&) {
                            calls->selected.push_back(i);
                        })
                        .on_remove("Remove axis",
                                   [calls = calls](std::size_t i, kui::Window&, kui::App&) {
                                       calls->removed.push_back(i);
                                   })
                        .on_add("Add axis", [calls = calls](const kui::ClickEvent&, kui::Window&,
                                                            kui::App&) { ++calls->added; })
                        .add_disabled(add_disabled);
        return kui::into_any(kui::div().w_full().child(std::move(list).render(window, cx.app())));
    }
};

struct TabWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    kui::WindowHandle handle;
    // Empty until the window's build callback creates the view, because the entity can only be
    // made through the app passed in there.
    std::optional<kui::Entity<Owner>> owner;

    explicit TabWindow(bool add_disabled = false) {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {600, 200};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            owner = a.new_entity<Owner>([&](kui::Context<Owner>&) {
                return Owner{.calls = calls, .add_disabled = add_disabled};
            });
            return kui::to_any_view(*owner);
        });
        settle();
    }
    void settle() {
        // Each round runs the waiting work before it draws, so work queued by one draw is run and
        // drawn in the next.
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    kui::Window& window() { return test_app.window(handle); }
    std::vector<kui::Bounds> tabs() {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::tab)
                found.push_back(node.bounds);
        // Sorting by left edge makes the position in the result the tab's index, whatever order
        // the access nodes come in.
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.left(); });
        return found;
    }
    void click(kui::Point at) {
        // The pointer moves first so that anything shown on hover is there before the press. Press
        // and release share one point, which makes them a click.
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    kui::Point centre(const kui::Bounds& b) {
        return {b.left() + b.size.width / 2, b.top() + b.size.height / 2};
    }
};

TEST(TabList, ClicksAndArrowKeysChooseTabsAndTheEndsTakeTheKeyWithoutACall) {
    TabWindow tabs;
    auto bounds = tabs.tabs();
    ASSERT_EQ(bounds.size(), 3u);
    // The first tab is already selected, yet a click on it is still reported. It also puts the
    // starting point of the arrow keys at index 0.
    tabs.click(tabs.centre(bounds[0]));
    ASSERT_EQ(tabs.calls->selected, std::vector<std::size_t>{0});
    tabs.calls->selected.clear();

    EXPECT_TRUE(tabs.test_app.simulate_keystroke(tabs.handle, "left"));  // taken at the first tab
    EXPECT_TRUE(tabs.calls->selected.empty());
    tabs.test_app.simulate_keystroke(tabs.handle, "right");
    tabs.settle();
    tabs.test_app.simulate_keystroke(tabs.handle, "right");
    tabs.settle();
    tabs.test_app.simulate_keystroke(tabs.handle, "right");  // at the last tab: nothing
    tabs.settle();
    // Space reports the tab the arrows reached, so 2 appears twice: right gives 1, right gives 2,
    // the third right adds nothing, space gives 2 again. The selection passed in is still 0, so
    // the arrows cannot be counting from it; if they did, the second right would report 1.
    tabs.test_app.simulate_keystroke(tabs.handle, "space");
    EXPECT_EQ(tabs.calls->selected, (std::vector<std::size_t>{1, 2, 2}));
}

TEST(TabList, RemoveTileReportsItsTabAndDoesNotChooseIt) {
    TabWindow tabs;
    auto bounds = tabs.tabs();
    ASSERT_EQ(bounds.size(), 3u);
    // Hovering the third tab shows its tile; the tile is the tab's close icon.
    tabs.test_app.simulate_mouse_move(tabs.handle, tabs.centre(bounds[2]));
    tabs.settle();
    std::optional<kui::Bounds> tile;
    // Other tabs may draw the same icon, so only one lying wholly between the third tab's left and
    // right edges is accepted.
    for (const auto* svg : tabs.window().scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "icons/figma-close.svg" && svg->bounds.left() >= bounds[2].left() &&
            svg->bounds.right() <= bounds[2].right())
            tile = svg->bounds;
    ASSERT_TRUE(tile);
    tabs.click(tabs.centre(*tile));
    EXPECT_EQ(tabs.calls->removed, std::vector<std::size_t>{2});
    // The tile lies inside the tab's bounds, so an empty list here shows that the click did not
    // count for the tab as well.
    EXPECT_TRUE(tabs.calls->selected.empty());
}

TEST(TabList, DisabledAddButtonCallsNothing) {
    // The enabled pass is the control: it shows that a click at the button's centre does reach it,
    // so the 0 of the disabled pass is not just a missed click.
    for (bool disabled : {false, true}) {
        TabWindow tabs(disabled);
        std::optional<kui::Bounds> add;
        for (const auto& node : tabs.window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Add axis")
                add = node.bounds;
        ASSERT_TRUE(add);
        tabs.click(tabs.centre(*add));
        EXPECT_EQ(tabs.calls->added, disabled ? 0 : 1);
    }
}

TEST(TabList, StripScrollsOnlyWhenTheSelectionChangesToATab) {
    struct Step {
        std::optional<std::size_t> selected;
        bool scrolls;
    };
    // The empty selection does not scroll but is still remembered, which is why the following 5
    // scrolls again although 5 was the last tab shown.
    const Step steps[] = {
        {2, true}, {5, true}, {5, false}, {std::nullopt, false}, {std::nullopt, false},
        {5, true}, {5, false}};
    std::optional<std::size_t> shown;
    for (const auto& step : steps) {
        EXPECT_EQ(take_tab_scroll(shown, step.selected), step.scrolls);
        // The call must store the new selection even when it answers false, since the next step is
        // compared with it.
        EXPECT_EQ(shown, step.selected);
    }
}

}  // namespace
}  // namespace kelvanor::desk
