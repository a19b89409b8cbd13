// The text input's paint pass, driven with layouts built by the test: the current-line band,
// highlights, selection, caret, text alignment, the gutter and its fold markers.

#include "input/input_fixture.hpp"
#include "input/range_outline.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/text_input_element.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/scene.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

namespace orsolt::ui {
namespace {

using testing::InputWindow;
using MakeLayout = std::function<TextInputLayout(kui::Bounds, kui::Window&, kui::App&)>;

// An element 200 x 100 px that paints the text element over a layout the test makes.
class LayoutProbe final : public kui::Element {
  public:
    // Takes the input's state and a function that makes the layout. The element's own layout pass
    // is never run here, so what is painted depends on the numbers the test supplies.
    LayoutProbe(kui::Entity<InputState> state, MakeLayout make)
        : element_(std::move(state), 1), make_(std::move(make)) {}
    // The size is fixed and does not depend on the text, so the pixel positions read by the tests
    // hold for any layout.
    kui::LayoutId request_layout(kui::Window& window, kui::App&) override {
        kui::StyleRefinement s;
        s.w(kui::px(200)).h(kui::px(100));
        return window.request_layout(kui::refined(kui::Style{}, s), {});
    }
    // The layout is made here because this is the first step at which the bounds are known. It is
    // kept in `layout_` until paint() of the same frame uses it, and made anew for each frame.
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override {
        layout_ = make_(bounds, window, app);
    }
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override {
        element_.paint_layout(bounds, layout_, window, app);
    }

  private:
    TextInputElement element_;
    MakeLayout make_;
    TextInputLayout layout_;
};

// The rectangles in three_lines() are multiples of this height, and open_probe() gives the same
// value to the element around the probe. Change one and the sampled pixels no longer lie on the
// rows they stand for.
constexpr float line_h = 20;

// Lines "a", "b", "c" at the top of the probe; the caret on row 0 and a selection on row 1.
TextInputLayout three_lines(kui::Bounds b, kui::Window& w, kui::App& app) {
    // The tests read fixed pixels of this picture. The caret covers x 60 to 64 on row 0 (y 0 to
    // 20), the selection x 100 to 140 and the range highlight x 150 to 170 on row 1 (y 20 to 40).
    // Below y = 60 nothing is laid out, so a pixel at y = 90 shows the bare background.
    TextInputLayout l;
    kui::TextRun run;
    // The run's length is in bytes and must cover the one letter of the line.
    run.len = 1;
    run.color = kui::white();
    for (std::size_t i = 0; i < 3; ++i) {
        std::string t(1, static_cast<char>('a' + i));
        // Starts are byte offsets in the text "a\nb\nc": a letter and its line feed take two
        // bytes, hence 0, 2 and 4.
        l.lines.push_back({.row = i,
                           .start = i * 2,
                           .shape = app.text_system().shape_line(t, 14, std::span(&run, 1)),
                           .wrapped_rows = 1,
                           .line_row = 0,
                           .last_row = true,
                           .whitespace = {}});
        l.rows.push_back(i);
    }
    (void)w;
    l.cursor_row = 0;
    l.text_origin = b.origin;
    l.text_width = b.size.width;
    l.line_box_width = b.size.width;
    l.selection_shape =
        TextInputShape{{kui::Bounds{{b.origin.x + 100, b.origin.y + 20}, {40, 20}}}};
    l.range_highlight =
        TextInputShape{{kui::Bounds{{b.origin.x + 150, b.origin.y + 20}, {20, 20}}}};
    l.caret = CaretShape{.bounds = {{b.origin.x + 60, b.origin.y}, {4, 20}}, .y_offset = 0};
    return l;
}

struct PaintWindow : InputWindow {
    // Read again on every frame through the captured `this`, so a test can swap it. The tests do
    // so before open_probe(), so that the first frame already uses their layout.
    MakeLayout make = three_lines;
    // The probe does not take the focus itself. The element around it tracks the input's focus
    // handle, which lets focus() make the input count as focused, as the caret and the selection
    // require.
    void open_probe(bool disabled = false) {
        open(
            [disabled](InputState s) {
                s.disabled = disabled;
                return s;
            },
            [this](kui::Entity<InputState> s) {
                return kui::into_any(
                    kui::div()
                        .key_context("Host")
                        .line_height(kui::px(line_h))
                        .child(kui::div()
                                   .track_focus(app.read(s).focus_handle)
                                   .child(LayoutProbe(
                                       s, [this](kui::Bounds b, kui::Window& w, kui::App& a) {
                                           return make(b, w, a);
                                       }))));
            });
        focus();
    }
    // Draws before capturing, so that a change made since the last frame, such as a new theme or a
    // window made inactive, is in the pixels.
    kui::FrameImage frame() {
        draw();
        return window().capture_frame(app);
    }
};

// Compares the three colour channels and leaves alpha out. The tolerance of 0.03 is a little under
// 8 steps of an 8-bit channel, which absorbs rounding in drawing and conversion.
bool near(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.03 && std::abs(a.g - w.g) < 0.03 && std::abs(a.b - w.b) < 0.03;
}

// Whether `a` shows `over` (which may be see-through) laid on `under`.
bool near_over(kui::Rgba a, kui::Hsla over, kui::Rgba under) {
    // Works out the usual blend, top * alpha + bottom * (1 - alpha), and compares each channel
    // with it. White at alpha 0.25 over black, for example, should show as 0.25. `under` is read
    // from a frame at a place with nothing on it, so the theme's background need not be known.
    kui::Rgba o = kui::to_rgba(over);
    auto mix = [&](float top, float bottom) { return top * o.a + bottom * (1 - o.a); };
    return std::abs(a.r - mix(o.r, under.r)) < 0.03 && std::abs(a.g - mix(o.g, under.g)) < 0.03 &&
           std::abs(a.b - mix(o.b, under.b)) < 0.03;
}

kui::Hsla hex(const char* text) {
    return design::parse_design_color(text).value();
}

TEST(TextInputPaint, TheCurrentLineBandCaretSelectionAndHighlightAreDrawn) {
    PaintWindow w;
    w.open_probe();
    kui::FrameImage f = w.frame();
    testing::save_screenshot(w.window(), w.app, "text_input_paint.png");
    const Theme& theme = Theme::global(w.app);
    // The point at x = 190 lies on the caret's row but clear of caret, selection and highlight, so
    // the band alone colours it.
    EXPECT_TRUE(near(f.pixel(190, 10), hex("#292929"))) << "band on the caret's row";
    EXPECT_TRUE(near(f.pixel(61, 10), theme.colors.values[theme_entry::caret])) << "caret";
    // The selection colour can be see-through, so it is compared as laid on the background, which
    // is read at (110, 90) below the lines.
    EXPECT_TRUE(
        near_over(f.pixel(110, 30), theme.colors.values[theme_entry::selection], f.pixel(110, 90)))
        << "selection";
    EXPECT_TRUE(near(f.pixel(160, 30), theme.colors.values[theme_entry::border])) << "range";
    EXPECT_FALSE(near(f.pixel(190, 30), hex("#292929"))) << "no band off the caret's row";
}

// A plain field bands its caret's line from its left edge across its text area, and no further.
TEST(TextInputPaint, APlainFieldBandsTheCaretLineAcrossItsTextWidth) {
    PaintWindow w;
    w.make = [](kui::Bounds b, kui::Window& win, kui::App& a) {
        TextInputLayout l = three_lines(b, win, a);
        // The probe stays 200 px wide while its text area ends at 150, so 145 must be inside the
        // band and 170 outside it.
        l.text_width = 150;
        return l;
    };
    w.open_probe();
    kui::FrameImage f = w.frame();
    EXPECT_TRUE(near(f.pixel(30, 10), hex("#292929"))) << "band before the caret";
    EXPECT_TRUE(near(f.pixel(145, 10), hex("#292929"))) << "band inside the text width";
    EXPECT_FALSE(near(f.pixel(170, 10), hex("#292929"))) << "no band past the text width";
}

TEST(TextInputPaint, AnInactiveWindowShowsNoSelectionNoMatchesAndNoCaret) {
    PaintWindow w;
    w.make = [](kui::Bounds b, kui::Window& win, kui::App& a) {
        TextInputLayout l = three_lines(b, win, a);
        // A match on row 2, x 10 to 30 and y 40 to 60, apart from the caret, the selection and the
        // highlight, so the pixel at (15, 50) shows it alone.
        l.search_matches.push_back(
            {TextInputShape{{kui::Bounds{{b.origin.x + 10, b.origin.y + 40}, {20, 20}}}}, false});
        return l;
    };
    w.open_probe();
    // Both pixels are read while the window is still active. They show that the match and the
    // selection were drawn at first, without which their absence later would prove nothing.
    kui::Rgba selected_before = w.frame().pixel(110, 30);
    kui::Rgba match_before = w.frame().pixel(15, 50);
    w.window().set_active(false);
    kui::FrameImage f = w.frame();
    const Theme& theme = Theme::global(w.app);
    EXPECT_TRUE(near(match_before, design::design_color("selected")));
    EXPECT_FALSE(near(f.pixel(15, 50), design::design_color("selected"))) << "match hidden";
    // The colour comes from the first frame and the background from the second; this works because
    // the bare background at (110, 90) is the same in both.
    EXPECT_TRUE(
        near_over(selected_before, theme.colors.values[theme_entry::selection], f.pixel(110, 90)));
    EXPECT_FALSE(
        near_over(f.pixel(110, 30), theme.colors.values[theme_entry::selection], f.pixel(110, 90)))
        << "selection hidden";
    EXPECT_FALSE(near(f.pixel(61, 10), theme.colors.values[theme_entry::caret])) << "no caret";
    EXPECT_TRUE(near(f.pixel(160, 30), theme.colors.values[theme_entry::border]))
        << "the range highlight stays";
}

TEST(TextInputPaint, ADisabledInputBandsInSecondaryAndShowsNoCaret) {
    PaintWindow w;
    // Disabled but still focused, so the missing caret follows from the input being disabled and
    // not from a lack of focus.
    w.open_probe(true);
    kui::FrameImage f = w.frame();
    EXPECT_TRUE(near(f.pixel(190, 10), design::design_color("secondary")));
    EXPECT_FALSE(near(f.pixel(61, 10), Theme::global(w.app).colors.values[theme_entry::caret]));
    EXPECT_TRUE(near_over(f.pixel(110, 30),
                          Theme::global(w.app).colors.values[theme_entry::selection],
                          f.pixel(110, 90)))
        << "selection still drawn";
}

TEST(TextInputPaint, WithoutTheActiveLineColourThereIsNoBand) {
    PaintWindow w;
    w.make = [](kui::Bounds b, kui::Window& win, kui::App& a) {
        TextInputLayout l = three_lines(b, win, a);
        l.gutter_width = 40;
        // One entry for each line, each of them empty: the gutter has its line numbers to go with
        // the lines, but no digits that could cover the pixels read from it.
        l.line_numbers = std::vector<std::vector<kui::ShapedLine>>(3);
        return l;
    };
    w.open_probe();
    // The highlight theme is copied before it is changed, and the copy then put in its place.
    // Other holders of the shared theme keep theirs as it was.
    auto theme = std::make_shared<HighlightTheme>(*Theme::global(w.app).highlight_theme);
    theme->style.editor[2].reset();
    Theme::global_mut(w.app).highlight_theme = theme;
    // The theme was changed from outside any view, so the window is told to paint afresh before
    // the next frame is taken.
    w.window().refresh();
    kui::FrameImage f = w.frame();
    EXPECT_FALSE(near(f.pixel(190, 10), hex("#292929")));
    // The gutter shows its own background only, on every row.
    EXPECT_TRUE(near(f.pixel(5, 10), hex("#2F2F2F")));
    EXPECT_TRUE(near(f.pixel(5, 50), hex("#2F2F2F")));
}

TEST(TextInputPaint, TheGutterEndsBeforeTheTextAndBandsTheCaretRowOverWrappedRows) {
    PaintWindow w;
    w.make = [](kui::Bounds b, kui::Window& win, kui::App& a) {
        TextInputLayout l = three_lines(b, win, a);
        l.gutter_width = 40;
        // Row 0 now counts as three visual rows and covers y 0 to 60. The points at y = 55 and y =
        // 65 lie just inside and just outside it.
        l.lines[0].wrapped_rows = 3;
        l.line_numbers = std::vector<std::vector<kui::ShapedLine>>(3);
        // The rectangles of the selection and the highlight stay at their old places on what is
        // now the wrapped caret line, so they are taken out to leave the band bare.
        l.selection_shape.reset();
        l.range_highlight.reset();
        return l;
    };
    w.open_probe();
    kui::FrameImage f = w.frame();
    testing::save_screenshot(w.window(), w.app, "text_input_gutter.png");
    // The gap scales with the root size: at 14 px it is 10 px, which ends the gutter's background
    // at 40 - 10 = 30. The checks stay 2 px away from that edge on either side, so that truncating
    // to a whole pixel does not matter.
    float gap = 10.f / 14 * w.window().rem_size();
    int gutter_end = static_cast<int>(40 - gap);
    // Row 0 spans three line heights: band in the text and in the gutter down to y = 60.
    EXPECT_TRUE(near(f.pixel(190, 55), hex("#292929")));
    EXPECT_TRUE(near(f.pixel(gutter_end - 2, 55), hex("#292929")));
    EXPECT_FALSE(near(f.pixel(190, 65), hex("#292929")));
    EXPECT_TRUE(near(f.pixel(gutter_end - 2, 65), hex("#2F2F2F"))) << "gutter background";
    EXPECT_FALSE(near(f.pixel(gutter_end + 2, 65), hex("#2F2F2F"))) << "ends before the text";
}

TEST(TextInputPaint, CentredTextShiftsRightOnlyWhenNarrowerThanItsBox) {
    struct Case {
        float text_width;
        float box_width;
        std::uint8_t align;
        float shift;
    };
    // The room left is 200 - 100 = 100 px: half of it for alignment 1, the whole for alignment 2
    // and none for 0. The last case would give (200 - 300) / 2 = -50, but text wider than its box
    // stays at the left edge so that its beginning can be seen.
    for (Case c : {Case{100, 200, 1, 50}, Case{100, 200, 2, 100}, Case{100, 200, 0, 0},
                   Case{300, 200, 1, 0}}) {
        PaintWindow w;
        w.make = [c](kui::Bounds b, kui::Window& win, kui::App& a) {
            TextInputLayout l = three_lines(b, win, a);
            l.gutter_width = 0;
            l.text_align = c.align;
            l.text_width = c.text_width;
            l.line_box_width = c.box_width;
            return l;
        };
        w.open_probe();
        // The layout handed in has its text at the bounds' origin. The shift therefore comes from
        // painting, which leaves the text's final place in the state's summary, where other code
        // can look it up.
        const InputLayoutSummary& s = *w.s().last_layout;
        EXPECT_FLOAT_EQ(s.text_origin.x - s.bounds.origin.x, c.shift) << c.text_width;
    }
}

// The caret is 2/14 rem wide at every root size and centred on its line: 85 % of the line tall
// at the medium size, 75 % at the small and the whole line at the large. A right-aligned caret
// after the last character stays inside the box.
TEST(TextInputPaint, TheCaretIsAThinBarCentredOnItsLine) {
    struct Case {
        float root;
        SizeStep size;
        float share;
        std::uint8_t align = 0;
    };
    // A root of 18 px checks that the width follows the root size: 18 * 2 / 14 is about 2.57 px,
    // against 2 px at a root of 14. The shares are of the line height, so they stay the same for
    // both roots.
    const Case cases[] = {{14.F, SizeStep::medium(), 0.85F},
                          {18.F, SizeStep::medium(), 0.85F},
                          {14.F, SizeStep::small(), 0.75F},
                          {14.F, SizeStep::large(), 1.F},
                          {14.F, SizeStep::medium(), 0.85F, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        SCOPED_TRACE(c.share);
        InputWindow w;
        w.open([](InputState s) { return std::move(s).default_value("Lap 7"); },
               [&](kui::Entity<InputState> s) {
                   return kui::into_any(
                       kui::div()
                           .key_context("Host")
                           .p(kui::px(10))
                           .child(Input(std::move(s))
                                      .size(c.size)
                                      .text_align(c.align)
                                      .style(kui::StyleRefinement().w(kui::px(300)))));
               });
        // Set after the window has opened, so the frame drawn below is the first one the test
        // relies on for this root size.
        w.window().set_rem_size(c.root);
        w.focus();
        w.draw();
        const kui::Hsla caret = Theme::global(w.app).colors.values[theme_entry::caret];
        const kui::QuadPrimitive* bar = nullptr;
        // The caret is found in the scene by its colour, as a filled rectangle. Reading its bounds
        // there is exact, where pixels would round a bar of 2.57 px.
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == caret)
                bar = quad;
        ASSERT_NE(bar, nullptr);
        const InputLayoutSummary& l = *w.s().last_layout;
        EXPECT_FLOAT_EQ(bar->bounds.size.width, 2.F / 14 * c.root);
        EXPECT_FLOAT_EQ(bar->bounds.size.height, c.share * l.line_height);
        // What the caret leaves free is split evenly above and below it: at a share of 0.85 that
        // is 0.075 of the line height on each side.
        EXPECT_NEAR(bar->bounds.origin.y - l.text_origin.y, (1 - c.share) / 2 * l.line_height,
                    0.01);
        // The caret stands behind the last character, and right-aligned text ends at the edge of
        // the box, so without room kept for it the bar would stick out.
        if (c.align == 2) {
            EXPECT_LE(bar->bounds.right(), l.bounds.right() + 0.01F);
        }
    }
}

// A fold's chevron is a button in the gutter's fold column, just before the gap to the text:
// it points right while its lines are folded away (and then always shows), down otherwise, and
// shows on the caret's row or while the pointer is over the gutter. Its click folds the line.
TEST(TextInputPaint, FoldButtonsShowOnTheCaretRowWhenFoldedOrWithTheGutterHovered) {
    InputWindow w;
    w.open(
        [](InputState s) {
            // Six lines with two blocks that can be folded, starting on rows 0 and 3.
            s = std::move(s).code_editor("lua").default_value(
                "for i = 1, 3 do\n  x = i\nend\nif x then\n  x = 2\nend");
            // Without line numbers the gutter is just the fold column and the gap, 18/14 and 10/14
            // rem, which add up to the 28/14 checked below.
            s.mode.line_numbers = false;
            // The caret is on row 0, so the first block's marker shows without any hover, while
            // the second one has to be brought out by the pointer or by folding.
            s.selected_range = {0, 0};
            return s;
        },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .key_context("Host")
                    .p(kui::px(10))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(160)))));
        });
    w.focus();
    ASSERT_EQ(w.s().folds.foldable().size(), 2u);
    struct Chevron {
        std::string path;
        kui::Bounds bounds;
    };
    // Draws a frame before looking, so a call made after a pointer move sees the effect of that
    // move. The markers are told from other icons by the beginning of their path, and the rest of
    // the path gives their direction.
    auto chevrons = [&] {
        w.draw();
        std::vector<Chevron> drawn;
        for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
            if (svg->path.view().starts_with("icons/figma-chevron-"))
                drawn.push_back({std::string(svg->path.view()), svg->bounds});
        return drawn;
    };
    auto paths = [&] {
        std::vector<std::string> out;
        for (const Chevron& c : chevrons())
            out.push_back(c.path);
        return out;
    };
    const InputLayoutSummary& l = *w.s().last_layout;
    const float rem = w.window().rem_size();
    EXPECT_FLOAT_EQ(l.gutter_width, 28.f / 14 * rem) << "the fold column and the gap";

    // 200 px from the left edge is well inside the text, so the pointer is not over the gutter.
    w.t.simulate_mouse_move(w.handle, {l.bounds.origin.x + 200, l.bounds.origin.y + 150});
    EXPECT_EQ(paths(), (std::vector<std::string>{"icons/figma-chevron-down.svg"}))
        << "the caret's row only";
    // The point is near the bottom of the gutter and not on a marker: being anywhere in the gutter
    // is enough to show them all.
    const kui::Point gutter{l.bounds.origin.x + 5, l.bounds.origin.y + 150};
    w.t.simulate_mouse_move(w.handle, gutter);
    const std::vector<Chevron> hovered = chevrons();
    ASSERT_EQ(hovered.size(), 2u);
    const Chevron& second = hovered[1];
    EXPECT_GE(second.bounds.origin.x, l.bounds.origin.x) << "inside the fold column";
    // The gap of 10/14 rem is taken off the gutter's width, so the marker must end where the fold
    // column does and not reach into the gap.
    EXPECT_LE(second.bounds.origin.x + second.bounds.size.width,
              l.bounds.origin.x + l.gutter_width - 10.f / 14 * rem);
    // Row 3 begins three line heights below the text's origin, and its middle is half a line
    // further down, hence 3.5.
    EXPECT_NEAR(second.bounds.center().y, l.text_origin.y + l.line_height * 3.5f, 0.5f)
        << "centred on the fourth line";

    const kui::Point press = second.bounds.center();
    w.t.simulate_mouse_down(w.handle, press);
    w.t.simulate_mouse_up(w.handle, press);
    w.draw();
    // The click must fold the second block alone. Its start line counts from zero, so the fourth
    // line is 3.
    ASSERT_EQ(w.s().folds.folded().size(), 1u);
    EXPECT_EQ(w.s().folds.folded().front().start_line, 3u);
    // The pointer leaves the gutter again, so that a marker shown from here on owes nothing to the
    // hover.
    w.t.simulate_mouse_move(w.handle, {l.bounds.origin.x + 200, l.bounds.origin.y + 150});
    EXPECT_EQ(paths(), (std::vector<std::string>{"icons/figma-chevron-down.svg",
                                                 "icons/figma-chevron-right.svg"}))
        << "the caret's row and the folded line";
}

// Scrolled part way into a line, the editor still shows every fold marker while the pointer is
// over the gutter's last rows: the hover area is the gutter as drawn.
TEST(TextInputPaint, TheGuttersHoverAreaIsTheGutterAsDrawnWhenScrolled) {
    // Ten blocks of three lines give a marker on every third row, far more text than 160 px can
    // hold, so the editor can scroll.
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "for i = 1, 3 do\n  x = i\nend\n";
    InputWindow w;
    w.open(
        [&](InputState s) {
            s = std::move(s).code_editor("lua").default_value(text);
            s.mode.line_numbers = false;
            s.selected_range = {0, 0};
            return s;
        },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .key_context("Host")
                    .p(kui::px(10))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(160)))));
        });
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
        // A negative offset moves the text up. One and a half lines puts the top edge in the
        // middle of row 1, so the drawn rows no longer begin at the edge of the gutter.
        s.update_scroll_offset(kui::Point{0, -1.5f * s.last_layout->line_height}, cx);
    });
    const InputLayoutSummary& l = *w.s().last_layout;
    // Four pixels above the bottom edge, a place a hover area shifted along with the scrolled rows
    // could miss.
    w.t.simulate_mouse_move(w.handle,
                            {l.bounds.origin.x + 5, l.bounds.origin.y + l.bounds.size.height - 4});
    w.draw();
    std::size_t chevrons = 0;
    for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
        chevrons += svg->path.view().starts_with("icons/figma-chevron-") ? 1 : 0;
    // The caret's row accounts for at most one marker, and row 0 has been scrolled out of view, so
    // three or more can come from the hover alone.
    EXPECT_GE(chevrons, 3u) << "the markers of the lines in view, not the caret's alone";
}

// A selected line break shows as room 6 px wide (at the 14 px root size) after its line's text.
TEST(TextInputPaint, ASelectedLineBreakShowsAsRoomAfterTheLine) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(3, 3, 3).default_value("ab\ncd"); });
    w.focus();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        // Byte 2 of "ab\ncd" is the line feed, so the range holds no visible character and
        // whatever is drawn stands for the break.
        s.selected_range = {2, 3};
    });
    const kui::Hsla selection = Theme::global(w.app).colors.values[theme_entry::selection];
    std::vector<kui::Bounds> drawn;
    // Filled paths in the selection colour are collected and stroked ones left out. Comparing
    // bounds in the scene gives the width without having to find an edge in pixels.
    for (const kui::PathPrimitive* path : w.window().scene().all<kui::PathPrimitive>())
        if (path->color == selection && !path->stroke)
            drawn.push_back(path->path.bounds());
    ASSERT_EQ(drawn.size(), 1u) << "one outline";
    // 6/14 of the root size, which is 6 px when the root is 14 px.
    EXPECT_NEAR(drawn[0].size.width, 6.f / 14 * w.window().rem_size(), 0.01);
    EXPECT_NEAR(drawn[0].origin.y, w.s().last_layout->text_origin.y, 0.5) << "on the first line";
}

TEST(TextInputPaint, ACodeEditorInputDrawsItsGutterTextAndSelection) {
    InputWindow w;
    w.open(
        [](InputState s) {
            s = std::move(s).code_editor("lua").default_value(
                "local lap = 1\nfor i = 1, 10 do\n  lap += i\nend");
            // Bytes 6 to 9 are "lap" on the first line. The caret's row is therefore row 0, away
            // from the third row, where the gutter's own background is read.
            s.selected_range = {6, 9};
            return s;
        },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .key_context("Host")
                    .p(kui::px(10))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(120)))));
        });
    w.focus();
    kui::FrameImage f = w.window().capture_frame(w.app);
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "code_editor.png"));
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_EQ(l.lines.size(), 4u);
    // The gutter's first pixels carry its background (the caret's row bands it).
    kui::Point gutter{l.bounds.origin.x + 1, l.text_origin.y + l.line_height * 2.5f};
    EXPECT_TRUE(
        near(f.pixel(static_cast<int>(gutter.x), static_cast<int>(gutter.y)), hex("#2F2F2F")));
    // A click on the second line's start puts the cursor there.
    kui::MouseDownEvent e;
    // Half a pixel into the text and half way down the second row, to stay clear of the edges.
    // "local lap = 1" and its line feed take 14 bytes, so the cursor lands on 14.
    e.position = {l.text_origin.x + 0.5f, l.text_origin.y + l.line_height * 1.5f};
    w.press(e);
    EXPECT_EQ(w.s().selected_range, (ByteRange{14, 14}));
}

// A minimal view with one input in it, to serve as the content of the window's root.
struct RootedInput {
    kui::Entity<InputState> state;
    kui::AnyElement render(kui::Window&, kui::Context<RootedInput>&) {
        return kui::into_any(kui::div().p(kui::px(10)).child(Input(state)));
    }
};

TEST(TextInputPaint, TheWindowRootKeepsTheFocusedInputUntilItLosesFocus) {
    kui::TestApp t;
    init(t.app());
    // The state is created inside the callback that opens the window, because making it needs that
    // window. The optional carries it out to the checks below.
    std::optional<kui::Entity<InputState>> state;
    kui::WindowOptions options;
    options.size = {300, 100};
    kui::WindowHandle handle = *t.app().open_window(options, [&](kui::Window& w, kui::App& a) {
        state = a.new_entity<InputState>(
            [&](kui::Context<InputState>& cx) { return InputState::make(w, cx); });
        auto content = a.new_entity_with(RootedInput{*state});
        // The view is wrapped in Root, which is what keeps track of the focused input; without it
        // Root::read() would have nothing to ask.
        return kui::to_any_view(Root::make(kui::to_any_view(content), w, a));
    });
    t.draw(handle);
    kui::Window& w = t.window(handle);
    EXPECT_FALSE(Root::read(w, t.app()).is_focused_input(state->id()));
    t.app().read(*state).focus_handle.focus(w);
    t.draw(handle);
    t.draw(handle);
    EXPECT_TRUE(Root::read(w, t.app()).is_focused_input(state->id()));
    w.blur();
    t.draw(handle);
    t.draw(handle);
    EXPECT_FALSE(Root::read(w, t.app()).is_focused_input(state->id()));
}

// The brightest pixel of a row of the frame between two columns.
double brightest_on_row(const kui::FrameImage& f, int y, int from_x, int to_x) {
    // Glyph edges are blended with the fill, so an average would depend on the letter shapes. The
    // brightest pixel comes closest to the text colour itself, provided the text is lighter than
    // its fill. `to_x` is not included, and an empty span gives 0.
    double most = 0;
    for (int x = from_x; x < to_x; ++x) {
        kui::Rgba p = f.pixel(x, y);
        most = std::max(most, static_cast<double>(std::max({p.r, p.g, p.b})));
    }
    return most;
}

// A disabled field is drawn in its own fill with dimmed text, an enabled one in the input fill
// with the text colour around it (the foreground, as the kit's root sets it).
TEST(TextInputPaint, ADisabledInputShowsTheDisabledFillAndDimmedText) {
    struct Case {
        bool disabled;
        const char* fill;
        const char* text;
    };
    // The fills and text colours are greys with equal channels, so one channel is enough for the
    // comparison of the text: 0x8B is 139 / 255, about 0.55, against 1 for white, far apart next
    // to a tolerance of 0.04.
    for (Case c : {Case{true, "#292929", "#8B8B8B"}, Case{false, "#2F2F2F", "#FFFFFF"}}) {
        InputWindow w;
        w.open([](InputState s) { return std::move(s).default_value("WWWWWWWW"); },
               [&](kui::Entity<InputState> s) {
                   return kui::into_any(
                       kui::div()
                           .key_context("Host")
                           .p(kui::px(10))
                           .text_color(design::design_color("foreground"))
                           .child(Input(std::move(s))
                                      .disabled(c.disabled)
                                      .style(kui::StyleRefinement().w(kui::px(300)))));
               });
        w.draw();
        kui::FrameImage f = w.window().capture_frame(w.app);
        const InputLayoutSummary& l = *w.s().last_layout;
        // The field runs from x = 10 to 310, so x = 300 is inside it near the right end, beyond
        // the eight letters, and shows the fill.
        EXPECT_TRUE(near(f.pixel(300, 20), hex(c.fill))) << "fill, disabled " << c.disabled;
        // Half way down the line the row of pixels cuts through the strokes of the letters, and 80
        // px from the text's left edge gives it several strokes to meet.
        int mid = static_cast<int>(l.text_origin.y + l.line_height / 2);
        int left = static_cast<int>(l.text_origin.x);
        double want = kui::to_rgba(hex(c.text)).r;
        EXPECT_NEAR(brightest_on_row(f, mid, left, left + 80), want, 0.04)
            << "text, disabled " << c.disabled;
    }
}

// Code is drawn in the monospaced face, so narrow and wide letters take one width.
TEST(TextInputPaint, ACodeEditorDrawsItsTextInTheMonospacedFace) {
    InputWindow w;
    w.open(
        [](InputState s) { return std::move(s).code_editor("lua").default_value("iiii\nMMMM"); },
        [](kui::Entity<InputState> s) {
            return kui::into_any(kui::div().key_context("Host").child(
                Input(std::move(s)).style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(120)))));
        });
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_EQ(l.lines.size(), 2u);
    // Two widths of zero would also be equal, so this makes sure the lines were shaped at all
    // before they are compared.
    EXPECT_GT(l.lines[0].shape.width(), 0);
    EXPECT_NEAR(l.lines[0].shape.width(), l.lines[1].shape.width(), 0.5);
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// The selection shows only in the focused input, and not while a composition is under way.
// A range over three rows of a wrapped line, from mid-row 0 to mid-row 2, is one outline:
// down the right edges, then back up the left edges with a step where row 0 starts further right.
TEST(TextInputSelection, ARangeOverSeveralRowsIsOneOutline) {
    // Each rectangle is an origin and a size: row 0 runs from x 30 to 100, row 1 from 0 to 100 and
    // row 2 from 0 to 50, all 20 high.
    const std::vector<kui::Bounds> rows{
        {{30, 0}, {70, 20}}, {{0, 20}, {100, 20}}, {{0, 40}, {50, 20}}};
    // On the way down a row gives its top right, bottom right and bottom left corner, so row 0
    // gives (100, 0), (100, 20), (30, 20). On the way back up the line follows the left edges
    // through (0, 40) and (0, 20), steps across to (30, 20), where row 0 starts further right, and
    // ends at (30, 0).
    const std::vector<kui::Point> expected{{100, 0}, {100, 20}, {30, 20}, {100, 20}, {100, 40},
                                           {0, 40},  {50, 40},  {50, 60}, {0, 60},   {0, 40},
                                           {0, 20},  {30, 20},  {30, 0}};
    EXPECT_EQ(range_outline_points(rows), expected);
    // A rectangle given right to left is taken left to right.
    EXPECT_EQ(range_outline_points({{{40, 0}, {-10, 20}}}),
              (std::vector<kui::Point>{{40, 0}, {40, 20}, {30, 20}, {30, 0}}));
    // No rows give an empty path, so a caller need not test for an empty range first.
    EXPECT_TRUE(range_outline_path({}).empty());
}

TEST(TextInputSelection, OnlyTheFocusedInputShowsItsSelection) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("brake pressure"); });
    // The pixels between the first and the fourth letter, away from where a caret could be,
    // drawn with "brak" selected and with nothing selected.
    auto selection_drawn = [&] {
        auto frame_with = [&](ByteRange range) {
            w.update([&](InputState& s, kui::Window&, kui::Context<InputState>&) {
                s.selected_range = range;
            });
            return w.window().capture_frame(w.app);
        };
        // Both ranges end at byte 4, which keeps the caret in one place in the two frames. What
        // differs between them is then the selection itself.
        const kui::FrameImage selected = frame_with({0, 4});
        const kui::FrameImage plain = frame_with({4, 4});
        const kui::Point from = w.point_at(1);
        const kui::Point to = w.point_at(3);
        double difference = 0;
        // Sampled strictly between the second and the fourth letter's start, inside the selected
        // "brak" and away from its ends, along one row of pixels.
        for (int x = static_cast<int>(from.x) + 1; x < static_cast<int>(to.x); ++x) {
            kui::Rgba a = selected.pixel(x, static_cast<int>(from.y));
            kui::Rgba b = plain.pixel(x, static_cast<int>(from.y));
            difference += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
        // The differences of all sampled pixels are added up, so a selection goes well past 0.5
        // while slight noise in drawing does not.
        return difference > 0.5;
    };
    EXPECT_FALSE(selection_drawn()) << "not focused";
    w.focus();
    EXPECT_TRUE(selection_drawn());
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        // The composition covers "pressure", bytes 6 to 14, outside the sampled letters. Its own
        // underline therefore cannot be mistaken for a selection.
        s.marked_range = ByteRange{6, 14};
    });
    EXPECT_FALSE(selection_drawn()) << "composing";
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// A disabled code editor dims every syntax colour; composed text is underlined in the text
// colour over its syntax colour.
TEST(CodeEditorRuns, DisabledDimsEverySyntaxColourAndCompositionIsUnderlined) {
    InputWindow w;
    w.open([](InputState s) {
        return std::move(s).code_editor("lua").default_value("local speed = \"fast\" -- km/h");
    });
    // Fetches the runs again on each call, because an update of the input lays its text out anew
    // and the earlier runs no longer describe it.
    auto runs = [&] { return w.s().last_layout->lines.front().shape.runs(); };
    // A set keeps one entry for each different colour, so its size tells how many colours the line
    // is drawn in. More than one is needed here, or the dimming at the end would have nothing to
    // change.
    std::set<std::tuple<float, float, float>> colours;
    for (const kui::TextRun& run : runs())
        colours.insert({run.color.h, run.color.s, run.color.l});
    ASSERT_GT(colours.size(), 1u) << "keywords, strings and comments in their own colours";

    // The composition covers the second run (" speed"): runs are not split at its edges.
    const std::size_t first_len = runs()[0].len;
    // The range is made of the run lengths, so it meets the edges of the runs exactly: with
    // "local" as the first run and " speed" as the second it is {5, 11}.
    const ByteRange composing{first_len, first_len + runs()[1].len};
    w.update([&](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.marked_range = composing;
    });
    std::size_t at = 0;
    bool underlined = false;
    for (const kui::TextRun& run : runs()) {
        // `at` is the byte where the run starts, kept by adding up the lengths before it. A run
        // counts as composed when it lies wholly within the range.
        const bool inside = at >= composing.start && at + run.len <= composing.end;
        EXPECT_EQ(run.underline, inside) << "run at " << at;
        underlined |= inside;
        at += run.len;
    }
    // Without this the loop would also pass if no run lay inside the range and none was
    // underlined.
    EXPECT_TRUE(underlined);

    w.disabled = true;
    // The composition is ended first, so that the colours compared below are those of plain
    // disabled text; the update also has the line laid out again with the input disabled.
    w.update(
        [](InputState& s, kui::Window&, kui::Context<InputState>&) { s.marked_range.reset(); });
    for (const kui::TextRun& run : runs())
        EXPECT_EQ(run.color, design::design_color("muted"));
}

}  // namespace
}  // namespace orsolt::ui
