// Tab and Shift-Tab from an open select's list move on to the controls after and before the
// select in the window, as they do from its closed field.
#include "orsolt-ui/select/select_element.hpp"

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orsolt::ui {
namespace {

// A focusable box, the select, then another focusable box, in that order.
struct TabRow {
    kui::Entity<SelectState> select;
    // Both handles are made tab stops where the row is built, so that Tab and Shift-Tab can land
    // on the boxes.
    kui::FocusHandle before;
    kui::FocusHandle after;

    kui::AnyElement render(kui::Window&, kui::Context<TabRow>&) {
        auto box = [](const char* id, const kui::FocusHandle& focus) {
            return kui::div().id(id).track_focus(focus).w(kui::px(40)).h(kui::px(40));
        };
        return kui::into_any(
            kui::div()
                .size_full()
                .flex()
                .flex_row()
                .gap(kui::px(20))
                .p(kui::px(10))
                .child(box("before", before))
                .child(kui::div().w(kui::px(200)).child(SelectElement{select, "field"}))
                .child(box("after", after)));
    }
};

struct TabWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<TabRow>> view;

    // The select gets its searchable flag before it becomes an entity, so the first frame is drawn
    // with it. The window's content is a Root around the row, which is why the row's own handle is
    // kept in view for later reads.
    explicit TabWindow(bool searchable) {
        init(app);
        kui::WindowOptions options;
        options.size = {480, 360};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto select = a.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
                auto s = SelectState::make({"Fill", "Square", "4:3"}, std::nullopt, w, cx);
                s.searchable = searchable;
                return s;
            });
            view = a.new_entity_with(TabRow{select, kui::FocusHandle().tab_stop(true),
                                            kui::FocusHandle().tab_stop(true)});
            return kui::to_any_view(Root::make(kui::to_any_view(*view), w, a));
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const TabRow& v() { return app.read(*view); }
    const SelectState& state() { return app.read(v().select); }
    void settle() {
        // The second round runs what the first draw queued, so that bounds and focus are up to
        // date when a case reads them.
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
};

TEST(SelectTabOrder, TabFromTheOpenListGoesToTheNeighbouringControls) {
    for (bool searchable : {false, true}) {
        for (const char* keystroke : {"tab", "shift-tab"}) {
            SCOPED_TRACE(std::string(keystroke) + (searchable ? " searchable" : ""));
            // Each of the four pairs of search setting and key gets a new window, so the select
            // starts closed and no focus is carried over.
            TabWindow w(searchable);
            // The point comes from the bounds held by the state, so the field must have been laid
            // out first; the settle in the constructor sees to that.
            w.click(w.state().bounds.center());
            ASSERT_TRUE(w.state().open);
            w.key(keystroke);
            // The focus starts inside the open popup, yet it has to land where Tab from the field
            // itself would take it: on the box after for "tab", on the box before for "shift-tab".
            EXPECT_EQ(w.window().focused(),
                      std::string(keystroke) == "tab" ? w.v().after : w.v().before);
            EXPECT_FALSE(w.state().open);
        }
    }
}

}  // namespace
}  // namespace orsolt::ui
