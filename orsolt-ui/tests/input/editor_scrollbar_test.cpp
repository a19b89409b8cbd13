// A code editor longer than its box has a scrollbar: clicking its track scrolls the text, and
// a single-line input has none.

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orsolt::ui {
namespace {

struct ScrolledEditor {
    std::optional<kui::Entity<InputState>> state;
    kui::AnyElement render(kui::Window&, kui::Context<ScrolledEditor>&) {
        return kui::into_any(
            kui::div().size_full().child(Input(*state).style(kui::StyleRefinement().size_full())));
    }
};

struct EditorWindow {
    kui::TestApp t;
    kui::WindowHandle handle;
    std::optional<kui::Entity<InputState>> state;
    explicit EditorWindow(bool code_editor) {
        init(t.app());
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "local lap_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        handle = t.open_window<ScrolledEditor>(
            {400, 200}, [&](kui::Window& w, kui::Context<ScrolledEditor>&) {
                ScrolledEditor e;
                e.state = t.app().new_entity<InputState>([&](kui::Context<InputState>& cx) {
                    InputState made = InputState::make(w, cx);
                    if (code_editor)
                        made = std::move(made).code_editor("lua");
                    return std::move(made).default_value(text);
                });
                state = e.state;
                return e;
            });
        t.draw(handle);
        t.run_until_parked();
        t.draw(handle);
    }
    float offset_y() { return t.app().read(*state).scroll_offset.y; }
    void click(kui::Point at) {
        t.simulate_mouse_move(handle, at);
        t.simulate_mouse_down(handle, at);
        t.simulate_mouse_up(handle, at);
        t.draw(handle);
    }
};

TEST(EditorScrollbar, ClickingTheTrackOfALongEditorScrollsItsText) {
    EditorWindow editor(true);
    ASSERT_EQ(editor.offset_y(), 0.F);
    // Show the bar by scrolling a little, then click low on its track at the right edge.
    (void)editor.t.app().update(*editor.state, [](InputState& s, kui::Context<InputState>& cx) {
        s.update_scroll_offset(kui::Point{0, -10}, cx);
    });
    editor.t.draw(editor.handle);
    editor.click({394, 190});
    EXPECT_LT(editor.offset_y(), -1000.F) << "near the end of 200 lines";

    EditorWindow single(false);
    single.click({394, 10});
    EXPECT_EQ(single.offset_y(), 0.F);
}

}  // namespace
}  // namespace orsolt::ui
