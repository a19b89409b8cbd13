// The switch on a real window: presses and keys ask for the negated value, a disabled one and
// keys with modifiers ask nothing, and the thumb rests on its side at first and slides over the
// motion time once the owner has flipped the value.

#include "orsolt-ui/switch/switch.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "support/chrome_window.hpp"

#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {
namespace {

// A switch at (10, 10) whose owner flips its value on every request, and a host that counts the
// keys that reach it past the switch.
struct SwitchWindow {
    bool on = false;
    bool disabled = false;
    bool with_handler = true;
    std::vector<bool> asked;
    int keys_past = 0;
    std::optional<kui::FocusHandle> focus_handle;
    std::unique_ptr<testing::ChromeWindow> w;

    explicit SwitchWindow(bool start_on = false, bool start_disabled = false)
        : on(start_on), disabled(start_disabled) {
        w = std::make_unique<testing::ChromeWindow>(
            kui::Size{300, 200}, [this](kui::Div& view, kui::Window& win, kui::App& app) {
                focus_handle = Switch::focus_state(win, "wifi");
                Switch s = Switch("wifi").checked(on).disabled(disabled);
                if (with_handler) {
                    s = std::move(s).on_click([this](bool v, kui::Window& window, kui::App&) {
                        asked.push_back(v);
                        on = v;
                        window.refresh();
                    });
                }
                auto host = kui::div();
                host.absolute()
                    .left(kui::px(10))
                    .top(kui::px(10))
                    .on_key_down(
                        [this](const kui::KeyDownEvent&, kui::Window&, kui::App&) { ++keys_past; });
                host.child(std::move(s).render(win, app));
                view.child(std::move(host));
            });
    }

    // Gives the switch keyboard focus (it is no tab stop: its owner focuses it).
    void focus() {
        w->window().focus(*focus_handle);
        w->settle();
    }
    bool thumb_at(kui::Point p) {
        kui::FrameImage f = w->window().capture_frame(w->app);
        return testing::pixel_is(f, static_cast<int>(p.x), static_cast<int>(p.y),
                                 testing::token_rgba("foreground"));
    }

    // The track spans x 10..34 and y 14..26 in a 20 px row; the thumb's middle off and on.
    static constexpr kui::Point thumb_left{16, 20};
    static constexpr kui::Point thumb_right{27, 20};
};

TEST(Switch, APressOrEnterOrSpaceAsksForTheNegatedValue) {
    SwitchWindow s;
    s.w->press(SwitchWindow::thumb_left);
    EXPECT_EQ(s.asked, (std::vector<bool>{true}));
    s.focus();
    EXPECT_TRUE(s.w->key("enter"));
    EXPECT_TRUE(s.w->key("space"));
    EXPECT_EQ(s.asked, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(s.keys_past, 0);
    s.w->key("shift-enter");
    EXPECT_EQ(s.asked.size(), 3u) << "a key with a modifier is not a toggle";
    EXPECT_EQ(s.keys_past, 1);
}

TEST(Switch, DisabledOrWithoutAHandlerItAsksNothing) {
    SwitchWindow off(false, true);
    off.w->press(SwitchWindow::thumb_left);
    EXPECT_TRUE(off.asked.empty());

    SwitchWindow bare;
    bare.with_handler = false;
    bare.w->window().refresh();
    bare.w->settle();
    bare.focus();
    bare.w->key("enter");
    EXPECT_EQ(bare.keys_past, 0) << "Enter is taken even without a handler";
}

TEST(Switch, TheThumbRestsFirstThenSlidesOverTheMotionTime) {
    SwitchWindow first(true);
    EXPECT_TRUE(first.thumb_at(SwitchWindow::thumb_right)) << "no slide on the first frame";

    SwitchWindow s;
    EXPECT_TRUE(s.thumb_at(SwitchWindow::thumb_left));
    s.w->press(SwitchWindow::thumb_left);
    s.w->draw();
    EXPECT_TRUE(s.thumb_at(SwitchWindow::thumb_left)) << "the slide starts from the old side";
    s.w->test_app.advance_clock(design::design_motion("switch_ms") / 2);
    s.w->draw();
    EXPECT_TRUE(s.thumb_at({22, 20})) << "half way";
    EXPECT_FALSE(s.thumb_at(SwitchWindow::thumb_left));
    s.w->test_app.advance_clock(design::design_motion("switch_ms") / 2);
    s.w->settle();
    s.w->draw();
    EXPECT_TRUE(s.thumb_at(SwitchWindow::thumb_right));
    EXPECT_FALSE(s.thumb_at(SwitchWindow::thumb_left));
}

TEST(Switch, TheSelectedOffsetSitsInsideTheTracksBorder) {
    EXPECT_FLOAT_EQ(Switch::selected_offset_px(14), 11.5f);
}

}  // namespace
}  // namespace orsolt::ui
