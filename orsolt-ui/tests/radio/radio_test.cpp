// The radio button on a real window: its clicks ask for the negated value, a disabled one takes
// none, its dot shows while checked, and its tooltip goes through the window's overlay.

#include "orsolt-ui/radio/radio.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/chrome_window.hpp"
#include "support/kit_screen.hpp"

#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {
namespace {

// Two radio buttons at the window's top-left, the first checked, the second as the test says.
struct RadioWindow {
    std::vector<bool> asked;
    bool second_disabled = false;
    bool first_tab_stop = true;
    std::unique_ptr<testing::ChromeWindow> w;

    explicit RadioWindow(bool disabled, bool tab_stop = true)
        : second_disabled(disabled), first_tab_stop(tab_stop) {
        w = std::make_unique<testing::ChromeWindow>(
            kui::Size{300, 200}, [this](kui::Div& view, kui::Window& win, kui::App& app) {
                auto ask = [this](bool v, kui::Window&, kui::App&) { asked.push_back(v); };
                auto column = kui::div();
                column.absolute().left(kui::px(10)).top(kui::px(10)).flex().flex_col();
                column.child(Radio("choice", 0)
                                 .label("Best lap")
                                 .checked(true)
                                 .tab_stop(first_tab_stop)
                                 .on_click(ask)
                                 .render(win, app));
                column.child(Radio("choice", 1)
                                 .label("Last lap")
                                 .disabled(second_disabled)
                                 .tooltip(TooltipSpec{.text = kui::SharedString("Pick the last"),
                                                      .action = std::nullopt,
                                                      .key_context = std::nullopt,
                                                      .builder = nullptr})
                                 .on_click(ask)
                                 .render(win, app));
                view.child(std::move(column));
            });
    }
};

// Rows are at least 32 px high with a label: the first row's circle is near (16, 26).
constexpr kui::Point first{40, 26};
constexpr kui::Point second{40, 58};

TEST(Radio, AClickAsksForTheNegatedValueAndADisabledOneAsksNothing) {
    RadioWindow r(false);
    r.w->click(first);
    r.w->click(second);
    EXPECT_EQ(r.asked, (std::vector<bool>{false, true}));

    RadioWindow off(true);
    off.w->click(second);
    EXPECT_TRUE(off.asked.empty());
}

// Tab reaches an enabled radio button that is a tab stop, and Enter or Space then clicks it; a
// press does not take the focus, a disabled one is passed by, and so is one that is no tab stop.
TEST(Radio, OnceFocusedEnterOrSpaceAsksForTheNegatedValue) {
    RadioWindow r(true);
    r.w->click(first);
    EXPECT_FALSE(r.w->window().focused().has_value()) << "a press does not take the focus";
    r.w->window().focus_next();
    r.w->settle();
    ASSERT_TRUE(r.w->window().focused().has_value());
    r.w->key("space");
    r.w->key("enter");
    EXPECT_EQ(r.asked, (std::vector<bool>{false, false, false}));

    RadioWindow passed(true, false);
    passed.w->window().focus_next();
    passed.w->settle();
    EXPECT_FALSE(passed.w->window().focused().has_value())
        << "neither a disabled radio button nor one that is no tab stop takes the focus";
}

TEST(Radio, TheCheckedOneShowsItsDotAndTheTooltipComesAfterItsDelay) {
    RadioWindow r(false);
    kui::FrameImage f = r.w->shoot("radio.png");
    const kui::Rgba dot = kui::to_rgba(design::design_color("foreground"));
    auto is_dot = [&](kui::Point p) {
        kui::Rgba c = f.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
        return std::abs(c.r - dot.r) < 0.05 && std::abs(c.g - dot.g) < 0.05 &&
               std::abs(c.b - dot.b) < 0.05;
    };
    EXPECT_TRUE(is_dot({16, 26})) << "checked: a dot in the middle of the circle";
    EXPECT_FALSE(is_dot({16, 58})) << "unchecked: an empty ring";

    r.w->test_app.simulate_mouse_move(r.w->handle, second);
    r.w->settle();
    r.w->test_app.advance_clock(TooltipOverlay::show_delay);
    r.w->settle();
    auto overlay = Root::tooltip_overlay(r.w->window(), r.w->app);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(r.w->app.read(*overlay).current());
}

// Content beside the circle sets its lines 1.2 times the radio button's 11 px type, not at the
// row's 20 px line of the label.
TEST(Radio, ContentBesideTheCircleSetsItsLinesByTheFontSize) {
    testing::ChromeWindow w({300, 200}, [](kui::Div& view, kui::Window& win, kui::App& app) {
        auto note = kui::div();
        note.role(kui::AccessRole::label).aria_label("note").child(kui::text("Fastest lap"));
        view.child(Radio("choice", 0).child(kui::into_any(std::move(note))).render(win, app));
    });
    w.settle();
    std::optional<kui::Bounds> note;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::label)
            note = node.bounds;
    ASSERT_TRUE(note);
    EXPECT_NEAR(note->size.height, 11 * 1.2, 0.5);
}

// The text column is as wide as the row and neither grows nor shrinks: beside the circle and the
// gap it runs on past the row's end rather than fit into what is left.
TEST(Radio, TheTextColumnKeepsTheRowsWholeWidth) {
    testing::ChromeWindow w({300, 200}, [](kui::Div& view, kui::Window& win, kui::App& app) {
        auto note = kui::div();
        note.role(kui::AccessRole::label).aria_label("note").child(kui::text("Fastest lap"));
        auto host = kui::div();
        host.absolute().left(kui::px(10)).top(kui::px(10)).w(kui::px(200)).flex().flex_col();
        host.child(Radio("choice", 0).child(kui::into_any(std::move(note))).render(win, app));
        view.child(std::move(host));
    });
    w.settle();
    std::optional<kui::Bounds> row;
    std::optional<kui::Bounds> note;
    for (const auto& node : w.window().access_nodes()) {
        if (node.info.role == kui::AccessRole::radio_button)
            row = node.bounds;
        if (node.info.role == kui::AccessRole::label)
            note = node.bounds;
    }
    ASSERT_TRUE(row && note);
    EXPECT_NEAR(note->size.width, row->size.width, 0.5);
    EXPECT_GT(note->right(), row->right()) << "past the circle and the gap";
}

// A focused, enabled radio button takes the keyboard's click for itself, with or without a
// callback, so Enter and Space do not reach a key handler around it.
TEST(Radio, EnterAndSpaceOnAFocusedOneStopThereEvenWithoutACallback) {
    for (const bool with_callback : {true, false}) {
        SCOPED_TRACE(with_callback);
        int keys_around = 0;
        testing::ChromeWindow w({300, 200}, [&](kui::Div& view, kui::Window& win, kui::App& app) {
            Radio radio = Radio("choice", 0).label("Best lap");
            if (with_callback)
                radio = std::move(radio).on_click([](bool, kui::Window&, kui::App&) {});
            auto around = kui::div();
            around.on_key_down(
                [&](const kui::KeyDownEvent&, kui::Window&, kui::App&) { ++keys_around; });
            around.child(std::move(radio).render(win, app));
            view.child(std::move(around));
        });
        w.window().focus_next();
        w.settle();
        ASSERT_TRUE(w.window().focused().has_value());
        w.key("space");
        w.key("enter");
        EXPECT_EQ(keys_around, 0);
        w.key("a");
        EXPECT_EQ(keys_around, 1) << "other keys pass on";
    }
}

// Under a theme with the small shadow the circle of an enabled radio button casts it, as the
// check box's box does; a disabled one casts none.
TEST(Radio, TheThemesSmallShadowFallsUnderAnEnabledCircle) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        testing::ChromeWindow w({300, 200}, [&](kui::Div& view, kui::Window& win, kui::App& app) {
            view.child(Radio("choice", 0).label("Best lap").disabled(disabled).render(win, app));
        });
        auto shadows = [&] { return w.window().scene().all<kui::ShadowPrimitive>().size(); };
        w.settle();
        const std::size_t without = shadows();
        Theme::global_mut(w.app).small_shadow = true;
        w.window().refresh();
        w.settle();
        EXPECT_EQ(shadows(), without + (disabled ? 0 : 1));
    }
}

}  // namespace
}  // namespace orsolt::ui
