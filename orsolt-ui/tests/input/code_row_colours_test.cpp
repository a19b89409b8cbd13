// A code editor's rows of one long wrapped line take their colours from the runs of the visible
// rows only. What they show must be what the highlighter gives for the whole text, byte for
// byte, and an editor that was edited must show what a fresh editor of the same text, caret,
// selection and scroll shows: the same rows, shapes, colours and caret.

#include "input/input_fixture.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// Statements one after another on a single line, with a string holding a two-byte character
// every tenth statement.
std::string long_code_line(std::size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i)
        s += i % 10 == 0 ? "s" + std::to_string(i) + " = \"\u00e9t\u00e9\" .. x; "
                         : "x" + std::to_string(i) + " = x + 1; ";
    return s;
}

// Every capture in a colour of its own, so that a run taken from the wrong capture shows.
std::shared_ptr<const HighlightTheme> hue_per_capture() {
    auto theme = std::make_shared<HighlightTheme>();
    for (std::size_t i = 0; i < syntax_capture_names.size(); ++i) {
        ThemeStyle style;
        style.color = kui::Hsla{static_cast<float>(i) / 64.f, 1, 0.5f, 1};
        if (i % 7 == 3)
            style.font_weight = 700;
        theme->style.syntax.styles[i] = style;
    }
    return theme;
}

// A code editor 300 px wide and 170 px high: the long line wraps into many rows, a few shown.
void open_editor(InputWindow& w, const std::string& text) {
    w.open([&](InputState s) { return std::move(s).code_editor("lua").default_value(text); },
           [](kui::Entity<InputState> state) {
               return kui::into_any(
                   kui::div()
                       .key_context("Host")
                       .p(kui::px(10))
                       .child(Input(std::move(state))
                                  .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(170)))));
           });
    Theme::global_mut(w.app).highlight_theme = hue_per_capture();
    w.t.run_until_parked();
    w.focus();
}

// How one byte is drawn: its colour and weight.
struct ByteLook {
    kui::Hsla color;
    int weight = 0;
    friend bool operator==(const ByteLook& a, const ByteLook& b) {
        return a.color.h == b.color.h && a.color.s == b.color.s && a.color.l == b.color.l &&
               a.color.a == b.color.a && a.weight == b.weight;
    }
};

void PrintTo(const ByteLook& look, std::ostream* out) {
    *out << "hsla(" << look.color.h << ", " << look.color.s << ", " << look.color.l << ", "
         << look.color.a << ") weight " << look.weight;
}

std::vector<ByteLook> shown_looks(const kui::ShapedLine& shape) {
    std::vector<ByteLook> looks;
    for (const kui::TextRun& run : shape.runs())
        looks.insert(looks.end(), run.len, ByteLook{run.color, run.font.weight.value});
    looks.resize(shape.len());
    return looks;
}

// Each laid-out row's bytes in the look the highlighter gives them over the whole text; a byte
// without a capture colour is drawn in the colour of the row's plain text.
void expect_rows_coloured_as_the_whole_text(const InputState& s, kui::App& app) {
    const HighlightTheme& theme = *Theme::global(app).highlight_theme;
    const SyntaxHighlighter& h = s.highlighting->highlighter();
    ASSERT_TRUE(h.parse_complete());
    const std::vector<StyledRun> whole =
        h.styles(0, static_cast<std::uint32_t>(h.text().len()), theme);
    std::optional<kui::Hsla> plain;
    std::size_t captured = 0;
    ASSERT_TRUE(s.last_layout);
    for (const LaidOutLine& line : s.last_layout->lines) {
        SCOPED_TRACE("row at byte " + std::to_string(line.start));
        const std::vector<ByteLook> shown = shown_looks(line.shape);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t at = line.start + i;
            const auto run = std::ranges::find_if(
                whole, [&](const StyledRun& r) { return r.start <= at && at < r.end; });
            ASSERT_NE(run, whole.end());
            if (!run->style.color && !plain)
                plain = shown[i].color;
            captured += run->style.color ? 1 : 0;
            const ByteLook expected{run->style.color.value_or(*plain),
                                    run->style.font_weight.value_or(shown[i].weight)};
            if (!run->style.font_weight && expected.weight != 400)
                ADD_FAILURE() << "byte " << at << " is drawn bold without a bold capture";
            ASSERT_EQ(shown[i], expected) << "byte " << at;
        }
    }
    EXPECT_GT(captured, s.last_layout->lines.size() * 10) << "the rows show their captures";
}

// What the editor shows, as the next frame's layout tells it.
struct Shown {
    std::size_t first_row = 0;
    kui::Point text_origin;
    std::vector<std::size_t> starts;
    std::vector<std::vector<ByteLook>> looks;
    std::vector<std::vector<float>> caret_xs;
    std::size_t cursor = 0;
    ByteRange selected;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown(const InputState& s) {
    Shown out{.first_row = s.last_layout->first_row,
              .text_origin = s.last_layout->text_origin,
              .starts = {},
              .looks = {},
              .caret_xs = {},
              .cursor = s.cursor(),
              .selected = s.selected_range};
    for (const LaidOutLine& line : s.last_layout->lines) {
        out.starts.push_back(line.start);
        out.looks.push_back(shown_looks(line.shape));
        std::vector<float> xs;
        for (std::size_t i = 0; i <= line.shape.len(); ++i)
            xs.push_back(line.shape.x_for_index(i));
        out.caret_xs.push_back(std::move(xs));
    }
    return out;
}

// A fresh editor of `s`'s text with its selection and scroll.
Shown shown_by_a_fresh_editor(const InputState& s) {
    InputWindow fresh;
    open_editor(fresh, s.text());
    const ByteRange selected = s.selected_range;
    const kui::Point scroll = s.scroll_offset;
    fresh.update([&](InputState& f, kui::Window& w, kui::Context<InputState>& cx) {
        f.collapse_to(selected.start, ScrollStep::wrapped, w, cx);
        if (!selected.empty())
            f.select_to(selected.end, cx);
        f.scroll_offset = scroll;
    });
    fresh.draw();
    return shown(fresh.s());
}

struct EditCase {
    const char* name;
    std::string text;
    // Where the caret is put before the edit, and the edit (typed text, or keys).
    std::size_t caret;
    std::function<void(InputWindow&)> edit;
};

void type(InputWindow& w, const char* text) {
    w.type(text);
}

TEST(CodeRowColours, AnEditedLongLineShowsWhatTheWholeTextsHighlightAndAFreshEditorShow) {
    const std::string line = long_code_line(3000);
    const std::string lines = "local a = 1\n" + line + "\nreturn a";
    const std::size_t middle = line.find("x151 = ");
    const std::size_t in_string = line.find("\u00e9t\u00e9", middle) + 2;
    ASSERT_NE(middle, std::string::npos);
    ASSERT_LT(in_string, line.size());
    const std::vector<EditCase> cases = {
        {"a byte typed at the line's start", line, 0, [](InputWindow& w) { type(w, "y"); }},
        {"a byte typed in the line's middle", line, middle, [](InputWindow& w) { type(w, "y"); }},
        {"a byte typed at the line's end", line, line.size(), [](InputWindow& w) { type(w, "x"); }},
        {"the last byte deleted", line, line.size(),
         [](InputWindow& w) { (void)w.key("backspace"); }},
        {"typed at the end and deleted again", line, line.size(),
         [](InputWindow& w) {
             type(w, "x");
             w.t.run_until_parked();
             w.draw();
             (void)w.key("backspace");
         }},
        {"a two-byte character typed into a string", line, in_string,
         [](InputWindow& w) { type(w, "\u00e8"); }},
        {"a two-byte character deleted from a string", line, in_string,
         [](InputWindow& w) { (void)w.key("backspace"); }},
        {"a string opened that runs to the line's end", line, middle,
         [](InputWindow& w) { type(w, "\""); }},
        {"the long line between two short ones, edited at its end", lines, lines.find("\nreturn"),
         [](InputWindow& w) { type(w, "z"); }},
        {"a selection over wrapped rows replaced", line, middle,
         [](InputWindow& w) {
             w.update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
                 s.select_to(s.cursor() + 120, cx);
             });
             type(w, "q");
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        open_editor(w, c.text);
        w.update([&](InputState& s, kui::Window& win, kui::Context<InputState>& cx) {
            s.collapse_to(c.caret, ScrollStep::wrapped, win, cx);
        });
        c.edit(w);
        // The frame drawn once the background parse of the edit is in.
        w.t.run_until_parked();
        w.draw();
        expect_rows_coloured_as_the_whole_text(w.s(), w.app);
        EXPECT_EQ(shown(w.s()), shown_by_a_fresh_editor(w.s()));

        // Scrolled to rows the edit did not lay out, and back.
        for (const float rows : {-20.f, -3.f, 0.f}) {
            w.update([&](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
                s.update_scroll_offset(kui::Point{0, rows * s.last_layout->line_height}, cx);
            });
            w.draw();
            SCOPED_TRACE("scrolled to row " + std::to_string(-rows));
            expect_rows_coloured_as_the_whole_text(w.s(), w.app);
            EXPECT_EQ(shown(w.s()), shown_by_a_fresh_editor(w.s()));
        }
    }
}

// A line over 10,000 bytes is shown in the text colour; a shorter one keeps its syntax colours.
TEST(CodeRowColours, ALineTooLongToColourIsShownInTheTextColour) {
    for (const std::size_t padding : {9000u, 10001u}) {
        InputWindow w;
        const std::string line = "local x = 1 -- " + std::string(padding, 'm');
        w.open([&](InputState s) { return std::move(s).code_editor("lua").default_value(line); });
        const kui::TextPrimitive* first = nullptr;
        for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
            if (text->line.text().starts_with("local"))
                first = text;
        ASSERT_NE(first, nullptr) << padding;
        const auto& runs = first->line.runs();
        const bool one_colour = std::ranges::all_of(
            runs, [&](const kui::TextRun& r) { return r.color == runs.front().color; });
        EXPECT_EQ(one_colour, line.size() > 10000) << line.size();
    }
}

}  // namespace
}  // namespace orsolt::ui
