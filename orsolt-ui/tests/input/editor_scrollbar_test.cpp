// A code editor longer than its box has a scrollbar: clicking its track scrolls the text, and
// a single-line input has none. The bar keeps inside the field's box, over the text's paddings.

#include "input/input_fixture.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <memory>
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

// A field of 300 px at (10, 10) over 100 lines, scrolled a little so that its bar shows.
struct PaddedEditor : testing::InputWindow {
    void open_editor(kui::StyleRefinement style) {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "line " + std::to_string(i) + "\n";
        open([&](InputState s) { return std::move(s).multi_line(4, 4, 4).default_value(text); },
             [style](kui::Entity<InputState> s) mutable {
                 return kui::into_any(
                     kui::div()
                         .p(kui::px(10))
                         .child(Input(std::move(s)).style(style.w(kui::px(300)).h(kui::px(150)))));
             });
        update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
            s.update_scroll_offset(kui::Point{0, -10}, cx);
        });
    }
};

TEST(EditorScrollbar, TheBarOfAFieldOfSeveralLinesKeepsInsideItsBox) {
    PaddedEditor w;
    w.open_editor(kui::StyleRefinement());
    const float field_right = 10 + 300 - design::design_geometry("border") * w.window().rem_size();
    std::optional<kui::Bounds> thumb;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->bounds.size.width < 10 && quad->bounds.size.height > 20)
            thumb = quad->bounds;
    ASSERT_TRUE(thumb) << "the bar shows once the text has scrolled";
    EXPECT_LE(thumb->origin.x + thumb->size.width, field_right);
    EXPECT_GT(thumb->origin.x, field_right - 20) << "at the box's right edge";
}

// A code editor scrolled to the end of its longest line shows the thumb at the end of its
// track, short of it by no more than the gap kept after the text: the bar measures the content
// from where the bar starts, right of the line numbers, as it measures itself.
TEST(EditorScrollbar, ScrolledToTheLineEndTheThumbEndsAtItsTrack) {
    testing::InputWindow w;
    w.open(
        [](InputState s) {
            s = std::move(s).code_editor("lua").default_value(
                "local lap_times_of_the_whole_race = {}\nx = 1\n");
            s.mode.soft_wrap = false;
            return s;
        },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .p(kui::px(10))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(150)))));
        });
    w.window().set_rem_size(14);
    w.draw();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
        s.update_scroll_offset(kui::Point{-10000, 0}, cx);
    });
    ASSERT_LT(w.s().scroll_offset.x, -20.F) << "the line is wider than the editor";
    const float field_right = 10 + 300 - design::design_geometry("border") * 14;
    const float field_bottom = 10 + 150 - design::design_geometry("border") * 14;
    std::optional<kui::Bounds> thumb;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->bounds.size.height < 10 && quad->bounds.size.width > 20 &&
            quad->bounds.bottom() > field_bottom - 16)
            thumb = quad->bounds;
    ASSERT_TRUE(thumb) << "the horizontal bar shows while the text scrolls";
    // The track stops short of the corner where the vertical bar runs, and the thumb as drawn
    // stops an inset short of the track's end.
    const float track_end = field_right - scrollbar_thickness_px - scrollbar_edge_inset_px;
    const float gap = 10.F;
    EXPECT_NEAR(thumb->right(), track_end - gap / 2, gap / 2);
}

// With the find-and-replace bar open above the text, the scrollbar runs beside the text only.
TEST(EditorScrollbar, TheBarLiesBesideTheTextBelowTheSearchBar) {
    testing::InputWindow w;
    w.app.set_asset_source(std::make_shared<KitAssetSource>());
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    w.open(
        [&](InputState s) {
            return std::move(s).multi_line(6, 6, 6).searchable(true).default_value(text);
        },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .p(kui::px(10))
                    .child(Input(std::move(s)).style(kui::StyleRefinement().w(kui::px(300)))));
        });
    w.focus();
    w.key("secondary-f");
    ASSERT_TRUE(w.s().search_panel);
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
        s.update_scroll_offset(kui::Point{0, -10}, cx);
    });
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_GT(l.bounds.origin.y, 30.F) << "the text lies below the bar";
    std::optional<kui::Bounds> thumb;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->bounds.size.width < 10 && quad->bounds.size.height > 20)
            thumb = quad->bounds;
    ASSERT_TRUE(thumb) << "the bar shows once the text has scrolled";
    EXPECT_GE(thumb->origin.y, l.bounds.origin.y - w.s().text_paddings.top);
}

// The paddings the bar runs over are those of the box in pixels; a fraction counts against the
// window's text size, not the box's width.
TEST(EditorScrollbar, TheTextPaddingsAreTheBoxsInPixels) {
    PaddedEditor w;
    w.open_editor(kui::StyleRefinement()
                      .pl(kui::relative(0.5F))
                      .pr(kui::rems(1))
                      .pt(kui::px(3))
                      .pb(kui::px(0)));
    const float rem = w.window().rem_size();
    const float text_size = w.window().text_style().font_size_px(rem);
    const kui::Edges<float> expected{.top = 3, .right = rem, .bottom = 0, .left = text_size / 2};
    EXPECT_EQ(w.s().text_paddings, expected);
}

}  // namespace
}  // namespace orsolt::ui
