// A code editor's gutter and guides: its lines are numbered right-aligned in a field of at least
// five characters, so the gutter keeps its width as lines are added and a short number sits next
// to the text; each indent level of a line shows a guide, carried on over blank lines.

#include "input/input_fixture.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

void open_code(InputWindow& w, const std::string& text) {
    w.open([&](InputState s) { return std::move(s).code_editor("lua").default_value(text); },
           [](kui::Entity<InputState> state) {
               return kui::into_any(
                   kui::div()
                       .p(kui::px(10))
                       .child(Input(std::move(state))
                                  .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(150)))));
           });
}

void open_numbered(InputWindow& w, std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += i + 1 < lines ? "x\n" : "x";
    open_code(w, text);
    // The caret on the last line, so that the first row carries no current-line band.
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.selected_range = {s.text_len(), s.text_len()};
    });
}

// Whether any pixel of the first row's gutter between x0 and x1 differs from its left edge.
bool drawn_between(InputWindow& w, float x0, float x1) {
    const InputLayoutSummary& l = *w.s().last_layout;
    kui::FrameImage f = w.window().capture_frame(w.app);
    const int top = static_cast<int>(l.text_origin.y);
    const kui::Rgba ground = f.pixel(static_cast<int>(l.bounds.origin.x), top + 1);
    for (int y = top; y < static_cast<int>(l.text_origin.y + l.line_height); ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
            const kui::Rgba p = f.pixel(x, y);
            if (p.r != ground.r || p.g != ground.g || p.b != ground.b)
                return true;
        }
    return false;
}

TEST(LineNumbers, TheFieldIsFiveCharactersWideAndTheNumbersAreRightAligned) {
    InputWindow three;
    open_numbered(three, 3);
    InputWindow twelve;
    open_numbered(twelve, 12);
    const float gutter = three.s().last_layout->gutter_width;
    EXPECT_FLOAT_EQ(twelve.s().last_layout->gutter_width, gutter)
        << "one and two digits share the five-character field";
    EXPECT_GT(gutter, 0);

    // "    1": the first four characters of the field are blank, the last one holds the digit.
    const float origin = three.s().last_layout->bounds.origin.x;
    // The gutter holds the numbers, then the fold column and the gap to the text.
    const float character = (gutter - 28.f / 14 * three.window().rem_size()) / 5;
    EXPECT_FALSE(drawn_between(three, origin, origin + 3.5f * character)) << "padded on the left";
    EXPECT_TRUE(drawn_between(three, origin + 4 * character, origin + 5 * character));
}

// The guides drawn across the middle of row `row`: runs of the border colour left of the text.
std::size_t guides_on_row(InputWindow& w, std::size_t row) {
    const InputLayoutSummary& l = *w.s().last_layout;
    kui::FrameImage f = w.window().capture_frame(w.app);
    const kui::Rgba border = kui::to_rgba(design::design_color("border"));
    const int y =
        static_cast<int>(l.text_origin.y + l.line_height * (static_cast<float>(row) + 0.5f));
    const int from = static_cast<int>(l.bounds.origin.x + l.gutter_width);
    std::size_t runs = 0;
    bool in_run = false;
    // Within the indentation of two levels, short of the text's first glyph.
    const int to = from + static_cast<int>(2 * w.window().rem_size());
    for (int x = from; x < to; ++x) {
        const kui::Rgba p = f.pixel(x, y);
        const bool on = std::abs(p.r - border.r) < 0.01 && std::abs(p.g - border.g) < 0.01 &&
                        std::abs(p.b - border.b) < 0.01;
        runs += on && !in_run;
        in_run = on;
    }
    return runs;
}

TEST(IndentGuides, EachIndentLevelShowsAGuideCarriedOnOverBlankLines) {
    InputWindow w;
    // The tab size is 2: four spaces are two levels, two spaces one.
    open_code(w, "a\n    b\n\n  c\nd");
    EXPECT_EQ(guides_on_row(w, 0), 0u) << "no indentation";
    EXPECT_EQ(guides_on_row(w, 1), 2u);
    EXPECT_EQ(guides_on_row(w, 2), 2u) << "a blank line carries the guides above on";
    EXPECT_EQ(guides_on_row(w, 3), 1u);
    EXPECT_EQ(guides_on_row(w, 4), 0u);
}

}  // namespace
}  // namespace orsolt::ui
