// The title bar on a real window: its controls and their roles, the maximise or restore choice,
// the drag state, a long title cut short, the caller's styling, and a screenshot.

#include "orsolt-ui/window_chrome/title_bar.hpp"
#include "support/chrome_window.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::ChromeWindow;
using testing::pixel_is;
using testing::token_rgba;

// The controls sit at the right end, so the tests work out their positions back from this width.
constexpr float width = 640;

// Opens a window whose view is a column with the bar at its top. make is captured by value and
// called on each build, so each frame gets a new TitleBar.
ChromeWindow bar_window(std::function<TitleBar()> make) {
    return ChromeWindow{{width, 200}, [make](kui::Div& view, kui::Window&, kui::App&) {
                            view.flex().flex_col().child(make());
                        }};
}

// Lists the buttons' labels in node order, which the expected lists below rely on.
std::vector<std::string> control_labels(kui::Window& window) {
    std::vector<std::string> labels;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::button)
            labels.emplace_back(node.info.label.view());
    return labels;
}

TEST(TitleBarControls, TheMiddleControlFollowsTheMaximisedState) {
    ChromeWindow w = bar_window([] { return TitleBar().title("Kelvanor"); });
    struct Case {
        bool maximized;
        std::vector<std::string> labels;
    };
    // The third case goes back to the first state, so the change is proved in both directions on
    // one window.
    for (Case c : std::vector<Case>{{false, {"Minimize", "Maximize", "Close"}},
                                    {true, {"Minimize", "Restore", "Close"}},
                                    {false, {"Minimize", "Maximize", "Close"}}}) {
        w.window().set_maximized(c.maximized);
        // The labels and the control areas are read from a drawn frame, so the new state needs a
        // draw first.
        w.draw();
        EXPECT_EQ(control_labels(w.window()), c.labels) << c.maximized;

        // 45 px each at the right end, each with its role for the window's hit test.
        using A = kui::WindowControlArea;
        // Close covers x from 595 to 640, maximise from 550 to 595 and minimise from 505 to 550.
        // The points tried are 620, 575 and 530, and then 500, which lies just left of them all.
        EXPECT_EQ(w.window().window_control_area_at({width - 20, 25}), A::close);
        EXPECT_EQ(w.window().window_control_area_at({width - 65, 25}), A::maximize);
        EXPECT_EQ(w.window().window_control_area_at({width - 110, 25}), A::minimize);
        EXPECT_FALSE(w.window().window_control_area_at({width - 140, 25}));
    }
}

TEST(TitleBarControls, TheWindowKnowsTheHeightOfTheBarItDraws) {
    ChromeWindow w = bar_window([] { return TitleBar().title("Kelvanor"); });
    // The window learns the height from the bar while drawing, so it is read only after this.
    w.draw();
    ASSERT_TRUE(w.window().titlebar_height().has_value());
    // The design value is in root sizes, and the root size turns it into pixels.
    EXPECT_FLOAT_EQ(*w.window().titlebar_height(),
                    design::design_geometry("titlebar") * w.window().rem_size());
    // The bar's controls lie within that height.
    kui::Pixels h = *w.window().titlebar_height();
    EXPECT_EQ(w.window().window_control_area_at({width - 20, h / 2}),
              kui::WindowControlArea::close);
    EXPECT_FALSE(w.window().window_control_area_at({width - 20, h + 1}));
}

TEST(TitleBarControls, ClosingCallsTheWindowsCloseCallback) {
    int closed = 0;
    ChromeWindow w = bar_window([&closed] {
        return TitleBar().on_close_window(
            [&closed](const kui::ClickEvent&, kui::Window&, kui::App&) { ++closed; });
    });
    // This point lies in the close control, the last 45 px of the bar.
    w.click({width - 20, 25});
    EXPECT_EQ(closed, 1);
    // The window is still open: with a callback set, closing is left to the callback.
    EXPECT_EQ(w.app.windows().size(), 1u);
}

TEST(TitleBarState, OnlyTheFirstMoveAfterAPressStartsAWindowMove) {
    struct Case {
        const char* name;
        std::vector<const char*> steps;  // press, release, outside, move
        std::vector<bool> moves;         // what each "move" step answered
    };
    // In the second case the press arms the state and the first move uses it up, so that move
    // answers true and the next two false. A release or a press outside disarms it before a move
    // can use it.
    const std::vector<Case> cases{
        {"press and release", {"press", "release", "move"}, {false}},
        {"press then moves", {"press", "move", "move", "move"}, {true, false, false}},
        {"a press elsewhere", {"press", "outside", "move"}, {false}},
        {"moves without a press", {"move"}, {false}},
    };
    for (const Case& c : cases) {
        // A new state for each case, so a press left over from one cannot reach the next.
        TitleBarState s;
        std::vector<bool> moves;
        // Copied into a std::string so that the comparisons below look at the text and not at the
        // pointers.
        for (std::string step : c.steps) {
            if (step == "press")
                s.press_on_bar();
            else if (step == "release")
                s.release_on_bar();
            else if (step == "outside")
                s.press_outside();
            else
                moves.push_back(s.move_over_bar());
        }
        EXPECT_EQ(moves, c.moves) << c.name;
    }
}

TEST(TitleBarScreens, ALongTitleIsCutBeforeTheControls) {
    // Far wider than the 640 px of the window, so the label has to be cut.
    std::string title(200, 'W');
    ChromeWindow w = bar_window([title] {
        return TitleBar().title(title).child(
            kui::div().w(kui::px(30)).h(kui::px(30)).bg(design::design_color("primary")));
    });
    // One frame serves all the checks. The scan at the end starts at x = 640 - 135 - 7 = 498, just
    // past the label's right edge at 497, and runs to the last column, looking for the white of
    // the text.
    kui::FrameImage frame = w.shoot("title_bar.png");
    // The bar is 50 px of the app colour with the caller's element at its left.
    EXPECT_TRUE(pixel_is(frame, 15, 25, token_rgba("primary")));
    EXPECT_TRUE(pixel_is(frame, 300, 49, token_rgba("app")));
    // Two pixels below the bar's 50, where the view behind it shows.
    EXPECT_TRUE(pixel_is(frame, 300, 52, token_rgba("panel")));
    // The label keeps 8 px free on its right, so the text never runs under the controls.
    for (int x = static_cast<int>(width) - 135 - 7; x < width; ++x)
        EXPECT_FALSE(pixel_is(frame, x, 25, kui::Rgba{1, 1, 1, 1})) << x;
}

TEST(TitleBarScreens, TheCallersStyleReplacesTheKitsLook) {
    ChromeWindow w = bar_window([] {
        // Named so that the background can be set on it before it is returned.
        TitleBar bar = TitleBar().title("Scripts");
        bar.bg(design::design_color("selected"));
        return bar;
    });
    kui::FrameImage frame = w.shoot("title_bar_styled.png");
    // Taken near the top edge of the bar, above the line of the title text.
    EXPECT_TRUE(pixel_is(frame, 200, 5, token_rgba("selected")));
}

}  // namespace
}  // namespace orsolt::ui
