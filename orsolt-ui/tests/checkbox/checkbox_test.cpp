// The check box on a real window: a click, or Enter or Space once it has focus, asks for the
// negated value; a disabled one asks nothing and takes no focus; the mark shows while checked.

#include "orsolt-ui/checkbox/checkbox.hpp"

#include "support/chrome_window.hpp"

#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {
namespace {

struct CheckboxWindow {
    bool checked = false;
    bool disabled = false;
    bool tab_stop = true;
    std::vector<bool> asked;
    std::unique_ptr<testing::ChromeWindow> w;

    CheckboxWindow(bool start_checked, bool start_disabled, bool stop = true)
        : checked(start_checked), disabled(start_disabled), tab_stop(stop) {
        w = std::make_unique<testing::ChromeWindow>(kui::Size{300, 200}, [this](kui::Div& view,
                                                                                kui::Window& win,
                                                                                kui::App& app) {
            auto host = kui::div();
            host.absolute().left(kui::px(10)).top(kui::px(10)).w(kui::px(200)).flex().flex_col();
            host.child(Checkbox("lap-visible")
                           .label("Show lap")
                           .checked(checked)
                           .disabled(disabled)
                           .tab_stop(tab_stop)
                           .on_click([this](bool v, kui::Window& window, kui::App&) {
                               asked.push_back(v);
                               checked = v;
                               window.refresh();
                           })
                           .render(win, app));
            view.child(std::move(host));
        });
    }
    bool focused() { return w->window().focused().has_value(); }
};

// With a label the row is 32 px high: the 12 px box spans x 10..22 and y 20..32.
constexpr kui::Point box_middle{16, 26};
constexpr kui::Point label{60, 26};

TEST(Checkbox, AClickOrAKeyOnceFocusedAsksForTheNegatedValue) {
    CheckboxWindow c(false, false);
    c.w->click(label);
    EXPECT_EQ(c.asked, (std::vector<bool>{true}));
    EXPECT_FALSE(c.focused()) << "a press does not take the keyboard focus";
    c.w->window().focus_next();
    c.w->settle();
    ASSERT_TRUE(c.focused());
    c.w->key("space");
    c.w->key("enter");
    EXPECT_EQ(c.asked, (std::vector<bool>{true, false, true}));
}

TEST(Checkbox, DisabledItAsksNothingAndTakesNoFocus) {
    CheckboxWindow c(true, true);
    c.w->click(box_middle);
    c.w->window().focus_next();
    c.w->settle();
    EXPECT_TRUE(c.asked.empty());
    EXPECT_FALSE(c.focused());
}

TEST(Checkbox, WithoutATabStopTabPassesItBy) {
    CheckboxWindow c(false, false, false);
    c.w->window().focus_next();
    c.w->settle();
    EXPECT_FALSE(c.focused());
}

TEST(Checkbox, TheMarkShowsOnlyWhileChecked) {
    CheckboxWindow on(true, false);
    CheckboxWindow off(false, false);
    const kui::FrameImage checked = on.w->shoot("checkbox_checked.png");
    const kui::FrameImage unchecked = off.w->shoot("checkbox_unchecked.png");
    int differing = 0;
    for (int y = 20; y < 32; ++y) {
        for (int x = 10; x < 22; ++x) {
            const kui::Rgba a = checked.pixel(x, y);
            const kui::Rgba b = unchecked.pixel(x, y);
            differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 10) << "the mark covers part of the box";
}

// In a row as wide as its content (a wrapping row of controls) the label takes the room it needs.
TEST(Checkbox, ALabelIsDrawnWholeInARowThatFitsItsContent) {
    testing::ChromeWindow w(
        kui::Size{300, 100}, [](kui::Div& view, kui::Window& win, kui::App& app) {
            auto row = kui::div();
            row.absolute().left(kui::px(10)).top(kui::px(10)).flex().flex_row().flex_wrap();
            row.child(Checkbox("check").label("Disabled unchecked").render(win, app));
            view.child(std::move(row));
        });
    w.shoot("checkbox_in_content_row.png");
    std::optional<kui::Bounds> control;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::checkbox)
            control = node.bounds;
    ASSERT_TRUE(control);
    // The 12 px box, the gap and the label's text of some 110 px.
    EXPECT_GT(control->size.width, 80);
}

}  // namespace
}  // namespace orsolt::ui
