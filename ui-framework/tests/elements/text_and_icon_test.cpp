/*
 * Draws small element trees in a test window and checks what reaches the scene: lines of text with
 * their runs and positions, tinted icons, animation progress and the number of times text was
 * shaped. Each test passes a build callback to open, calls draw, and then reads the primitives
 * back from the window. Callbacks that capture locals by reference let a test change the tree
 * between frames, so the order is always change, draw, look. Primitives are fetched again after
 * each draw rather than kept from an earlier frame.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "elements/support.hpp"

using namespace kui;
using kui::testing::open;

namespace {

// There is one primitive for each laid-out line, not for each text element, so the size of the
// result tells how often a text wrapped.
std::vector<const TextPrimitive*> texts(Window& w) {
    return w.scene().all<TextPrimitive>();
}

// Knows a single path and answers any other with an empty optional, which is a missing asset and
// not an error. The fill in the file differs from the tints used in the test, so a tinted pixel
// cannot have come from the file.
class OneIcon final : public AssetSource {
  public:
    std::expected<std::optional<AssetBytes>, UiError> load(std::string_view path) const override {
        if (path != "icons/square.svg")
            return std::nullopt;
        static constexpr std::string_view svg =
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
            "<rect x='0' y='0' width='10' height='10' fill='#123456'/></svg>";
        return asset_bytes_of(svg);
    }
    std::vector<std::string> list(std::string_view) const override { return {"icons/square.svg"}; }
};

}  // namespace

// The style is set on the box alone and the text child has none of its own, so whatever the lines
// show was inherited.
TEST(TextElement, InheritsTheTextStyleAndWrapsToItsBox) {
    TestApp t;
    auto h = open(t, {400, 400}, [](Window&, App&) {
        return into_any(div()
                            .flex_col()
                            .w(px(120))
                            .text_size(px(10))
                            .line_height(px(12))
                            .font_family("Noto Sans Mono")
                            .text_color(rgb(0x336699))
                            .child("one two three four five six"));
    });
    t.draw(h);
    auto lines = texts(t.window(h));
    // An assertion that stops the test, because lines[1] is read further down.
    ASSERT_GE(lines.size(), 2u);
    for (auto* line : lines) {
        // Half a pixel of slack allows for rounding of the glyph widths.
        EXPECT_LE(line->line.width(), 120.5f);
        EXPECT_EQ(line->line_height, 12);
        EXPECT_EQ(line->line.runs().front().color, rgb(0x336699));
        EXPECT_EQ(line->line.runs().front().font.family, "Noto Sans Mono");
    }
    EXPECT_EQ(lines[1]->origin.y - lines[0]->origin.y, 12);
}

TEST(TextElement, NowrapWithEllipsisIsCutToFit) {
    TestApp t;
    auto h = open(t, {400, 100}, [](Window&, App&) {
        return into_any(div().w(px(60)).overflow_hidden().whitespace_nowrap().text_ellipsis().child(
            "Brake pressure front left"));
    });
    t.draw(h);
    auto lines = texts(t.window(h));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0]->line.width(), 60.5f);
    const std::string& s = lines[0]->line.text();
    // The ellipsis U+2026 takes three bytes in UTF-8, so the last three bytes of the shaped text
    // are compared. The text on the line is thus the cut one, not the whole label.
    EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
}

TEST(TextElement, CentredAndRightAlignedLines) {
    TestApp t;
    // The callback holds this by reference and reads it when it builds the tree, so assigning a
    // new value before the second draw is enough to switch the alignment.
    TextAlign align = TextAlign::center;
    auto h = open(t, {400, 100}, [&](Window&, App&) {
        // In a column the text is stretched across the box, so its lines have room to move.
        Div d = div().flex_col().w(px(200)).child("Lap");
        if (align == TextAlign::center)
            d.text_center();
        if (align == TextAlign::right)
            d.text_right();
        return into_any(std::move(d));
    });
    t.draw(h);
    auto* centred = texts(t.window(h))[0];
    EXPECT_NEAR(centred->origin.x, (200 - centred->line.width()) / 2, 0.01);
    align = TextAlign::right;
    t.draw(h);
    auto* right = texts(t.window(h))[0];
    EXPECT_NEAR(right->origin.x + right->line.width(), 200, 0.01);
}

TEST(TextElement, MeasuringAloneGivesTheMinContentSize) {
    TestApp t;
    Size measured;
    auto h = open(t, {400, 100}, [&](Window& w, App& app) {
        // The probe is measured inside the build callback, where a window and an app are at hand,
        // and is never put into the returned tree. The result is valid only after draw has run the
        // callback.
        AnyElement probe =
            into_any(div().font_family("Noto Sans Mono").text_size(px(10)).child("aa bbbb c"));
        measured = w.measure_element(
            probe, {AvailableSpace::min_content(), AvailableSpace::max_content()}, app);
        return into_any(div());
    });
    t.draw(h);
    // In a monospaced font one advance fits all characters, so a width can be stated in cells. At
    // min-content each word stands on its own line, and "bbbb" sets the width at four cells.
    float cell =
        t.app().text_system().em_advance(Font{"Noto Sans Mono", {}, FontStyle::normal}, 10);
    EXPECT_NEAR(measured.width, 4 * cell, 0.1);  // the longest word
    EXPECT_NEAR(measured.height, 3 * 13, 0.01);  // three lines at 1.3 x 10 px
}

TEST(SvgElement, TakesTheInheritedTextColourUnlessItHasItsOwn) {
    TestApp t;
    t.app().set_asset_source(std::make_shared<OneIcon>());
    auto h = open(t, {100, 100}, [](Window&, App&) {
        return into_any(
            div()
                .text_color(rgb(0xaa0000))
                .child(svg().path("icons/square.svg").size(px(16)))
                .child(svg().path("icons/square.svg").size(px(16)).text_color(rgb(0x00aa00))));
    });
    t.draw(h);
    auto icons = t.window(h).scene().all<SvgPrimitive>();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0]->color, rgb(0xaa0000));
    EXPECT_EQ(icons[1]->color, rgb(0x00aa00));
    // The icons lie side by side: the first covers x 0 to 16 and the second x 16 to 32. The pixels
    // read below, at x 8 and x 24, are therefore the middle of each.
    EXPECT_EQ(icons[0]->bounds, (Bounds{{0, 0}, {16, 16}}));
    // Painted in the tint, whatever colour the file itself uses.
    FrameImage frame = t.window(h).capture_frame(t.app());
    Rgba p = frame.pixel(8, 8);
    EXPECT_NEAR(p.r, 0xaa / 255.f, 0.02);
    EXPECT_NEAR(p.g, 0, 0.02);
    Rgba q = frame.pixel(24, 8);
    EXPECT_NEAR(q.g, 0xaa / 255.f, 0.02);
}

// The animation lasts 100 ms and the clock moves only when told to. The draws fall at 0, 50 and
// 110 ms, which gives progress 0, 0.5 and 1: past the end the value is held at 1 and no further
// frame is wanted.
TEST(Animation, AnimatorSeesEasedProgressAndFramesStopAtTheEnd) {
    TestApp t;
    std::vector<float> seen;
    auto h = open(t, {100, 100}, [&](Window&, App&) {
        return into_any(with_animation(div().w(px(10)).h(px(10)), ElementId("fade"),
                                       Animation(std::chrono::milliseconds(100)),
                                       [&](Div d, float p) {
                                           seen.push_back(p);
                                           return std::move(d).opacity(p);
                                       }));
    });
    t.draw(h);
    EXPECT_TRUE(t.window(h).needs_draw());
    t.advance_clock(std::chrono::milliseconds(50));
    t.draw(h);
    t.advance_clock(std::chrono::milliseconds(60));
    t.draw(h);
    EXPECT_FALSE(t.window(h).needs_draw());
    // Three entries for three draws also show that the animator runs once a frame.
    EXPECT_EQ(seen, (std::vector<float>{0, 0.5f, 1}));
}

TEST(TextElement, HighlightsRefineRangesOfTheInheritedStyle) {
    TestApp t;
    auto h = open(t, {400, 100}, [](Window&, App&) {
        TextStyleRefinement bold_red;
        bold_red.font_weight = FontWeight{FontWeight::bold};
        bold_red.color = rgb(0xcc0000);
        return into_any(div()
                            .text_color(rgb(0x222222))
                            .child(text("Lap 12 best").with_highlights({{4, {}}, {2, bold_red}})));
    });
    t.draw(h);
    auto lines = texts(t.window(h));
    ASSERT_EQ(lines.size(), 1u);
    const auto& runs = lines[0]->line.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].len, 4u);
    EXPECT_EQ(runs[0].color, rgb(0x222222));
    EXPECT_EQ(runs[1].len, 2u);
    EXPECT_EQ(runs[1].color, rgb(0xcc0000));
    EXPECT_EQ(runs[1].font.weight.value, FontWeight::bold);
    EXPECT_EQ(runs[2].len, 5u);
    EXPECT_EQ(runs[2].color, rgb(0x222222));
}

// The text system's count of shaping calls is the measure here: a second frame at the same size
// must leave it alone, and a narrower window must raise it.
TEST(TextElement, LaterFramesMeasureWithoutWrappingAgain) {
    TestApp t;
    // Texts that flex: measured at min-content, max-content and their final widths.
    auto h = open(t, {300, 200}, [](Window&, App&) {
        Div row = div().flex_row().w_full().gap(px(4));
        for (const char* label : {"Brake pressure front left", "Throttle position", "Gear"})
            row.child(div().flex_1().child(label));
        return into_any(
            div().flex_col().size_full().child(std::move(row)).child("Lap 12 of a long race"));
    });
    t.draw(h);
    std::size_t first = t.app().text_system().shape_text_count();
    auto lines_of_first_frame = texts(t.window(h)).size();
    // The refresh asks for a new frame with nothing changed, so the texts are laid out again from
    // results already at hand.
    t.window(h).refresh();
    t.draw(h);
    EXPECT_EQ(t.app().text_system().shape_text_count(), first);
    EXPECT_EQ(texts(t.window(h)).size(), lines_of_first_frame);
    // Narrower boxes wrap the texts again.
    t.window(h).resize({120, 200});
    t.draw(h);
    EXPECT_GT(t.app().text_system().shape_text_count(), first);
}

// Guards the other side of reusing measurements: a remembered size must not survive a change of
// the content or of the box. Label and width are captured by reference, and each change is
// followed by refresh and draw.
TEST(TextElement, ATextIsMeasuredAnewWhenItsContentOrItsBoxChanges) {
    TestApp t;
    std::string label = "Gear";
    Pixels width = 300;
    // A text sized by its content beside a growing sibling, in a box whose width changes.
    auto h = open(t, {400, 200}, [&](Window&, App&) {
        return into_any(div().flex_col().w(px(width)).child(
            div().flex_row().child(div().child(SharedString(label))).child(div().flex_1())));
    });
    // Gives 0 when the scene holds no text, so a vanished text fails the comparisons that expect a
    // larger width.
    auto widest_line = [&] {
        Pixels widest = 0;
        for (const TextPrimitive* line : texts(t.window(h)))
            widest = std::max(widest, line->line.width());
        return widest;
    };
    t.draw(h);
    Pixels short_width = widest_line();
    ASSERT_EQ(texts(t.window(h)).size(), 1u);
    label = "Brake pressure front left";
    t.window(h).refresh();
    t.draw(h);
    EXPECT_GT(widest_line(), short_width);
    ASSERT_EQ(texts(t.window(h)).size(), 1u);
    // Narrower than the text: it wraps to the box.
    width = 80;
    t.window(h).refresh();
    t.draw(h);
    EXPECT_GT(texts(t.window(h)).size(), 1u);
    EXPECT_LE(widest_line(), 80.5f);
    label = "Gear";
    t.window(h).refresh();
    t.draw(h);
    ASSERT_EQ(texts(t.window(h)).size(), 1u);
    // Compared exactly: "Gear" fits in 80 px as well as in 300, so going back to it must give the
    // very width of the first frame.
    EXPECT_EQ(widest_line(), short_width);
}
