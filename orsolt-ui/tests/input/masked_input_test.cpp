// A masked input: its text drawn as one bullet per character, with carets, selections and
// pointer presses mapped between the text and the bullets; copy and cut refused; and the field's
// button that shows or hides the text.

#include "input/input_fixture.hpp"

#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orsolt::ui {
namespace {

using testing::InputWindow;
using Ctx = kui::Context<InputState>;

constexpr const char* reveal = "icons/eye.svg";
constexpr const char* hide = "icons/eye-off.svg";
// "h", "e" with an acute accent, "l", "l", "o": five characters in six bytes.
constexpr const char* accented = "h\xC3\xA9llo";

struct MaskedInput : InputWindow {
    void open_masked(std::string text, bool toggle = false, std::string placeholder = "") {
        open(
            [&](InputState s) {
                InputState given = std::move(s).placeholder(placeholder).default_value(text);
                given.is_masked = true;
                return given;
            },
            [toggle](kui::Entity<InputState> s) {
                return kui::into_any(
                    kui::div()
                        .key_context("Host")
                        .p(kui::px(10))
                        .child(Input(std::move(s)).mask_toggle(toggle).min_w(kui::px(300))));
            });
    }
    const kui::ShapedLine& shown() { return s().last_layout->lines.front().shape; }
    std::set<std::string> glyphs() {
        std::set<std::string> paths;
        for (const kui::SvgPrimitive* svg : window().scene().all<kui::SvgPrimitive>())
            paths.insert(std::string(svg->path.view()));
        return paths;
    }
    kui::Point glyph_center(const char* path) {
        for (const kui::SvgPrimitive* svg : window().scene().all<kui::SvgPrimitive>())
            if (svg->path.view() == path)
                return svg->bounds.center();
        ADD_FAILURE() << "no " << path;
        return {};
    }
};

TEST(MaskedInput, ShowsOneBulletPerCharacterAndMapsOffsetsOntoThem) {
    MaskedInput w;
    w.open_masked(accented);
    ASSERT_TRUE(w.s().last_layout);
    EXPECT_EQ(w.shown().len(), 15u) << "five bullets of three bytes";
    // Text offsets and bullet columns, both ways: the offset after the accented letter is 3.
    struct Case {
        std::size_t offset, column;
    };
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{3, 6}, Case{4, 9}, Case{6, 15}}) {
        EXPECT_EQ(w.s().shown_column(0, c.offset), c.column) << c.offset;
        EXPECT_EQ(w.s().offset_of_shown_column(0, c.column), c.offset) << c.column;
    }
    // A press between the second and third bullet puts the caret after the accented letter.
    w.focus();
    w.press({.button = kui::MouseButton::left,
             .position = w.point_at(6),
             .modifiers = {},
             .click_count = 1});
    EXPECT_EQ(w.s().selected_range, (ByteRange{3, 3}));
    // Typing there goes into the text, and the field shows one bullet more.
    w.type("x");
    EXPECT_EQ(w.s().text(), "h\xC3\xA9xllo");
    EXPECT_EQ(w.shown().len(), 18u);
}

TEST(MaskedInput, AssistiveTechnologyHearsTheBulletsNotTheText) {
    MaskedInput w;
    w.open_masked("hunter2");
    std::optional<std::string> told;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input && node.info.text_value)
            told = std::string(node.info.text_value->view());
    std::string bullets;
    for (int i = 0; i < 7; ++i)
        bullets += "\u2022";
    EXPECT_EQ(told, bullets);
}

TEST(MaskedInput, TheInputMethodIsToldTheBulletsNotTheText) {
    MaskedInput w;
    w.open_masked(accented);
    w.focus();
    std::optional<std::string> told;
    std::optional<kui::Utf16Range> read;
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        kui::InputHandler* h = win.input_handler();
        ASSERT_NE(h, nullptr);
        told = h->text_for_range({0, 1000}, read, win, a);
    });
    EXPECT_EQ(read, (std::optional<kui::Utf16Range>(kui::Utf16Range{0, 5})));
    std::string bullets;
    for (int i = 0; i < 5; ++i)
        bullets += "\u2022";
    EXPECT_EQ(told, bullets) << "one bullet per unit of the five characters";
}

TEST(MaskedInput, AnEmptyMaskedFieldShowsItsPlaceholderInClear) {
    MaskedInput w;
    w.open_masked("", false, "Password");
    EXPECT_EQ(w.shown().len(), std::string_view("Password").size());
}

TEST(MaskedInput, CopyAndCutLeaveTheClipboardAndTheTextAlone) {
    for (const char* keys : {"secondary-c", "secondary-x"}) {
        MaskedInput w;
        w.open_masked("hunter2");
        w.app.write_to_clipboard(kui::ClipboardItem{"kept"});
        w.focus();
        w.update([](InputState& s, kui::Window&, Ctx&) { s.selected_range = {0, 7}; });
        (void)w.key(keys);
        w.draw();
        EXPECT_EQ(w.app.read_from_clipboard()->text, "kept") << keys;
        EXPECT_EQ(w.s().text(), "hunter2") << keys;
        // Shown again, the same text copies as any other.
        w.update([](InputState& s, kui::Window&, Ctx&) { s.is_masked = false; });
        (void)w.key("secondary-c");
        EXPECT_EQ(w.app.read_from_clipboard()->text, "hunter2") << keys;
    }
}

TEST(MaskedInput, TheToggleShowsAndHidesTheText) {
    MaskedInput w;
    w.open_masked(accented, true);
    EXPECT_EQ(w.glyphs(), std::set<std::string>{reveal}) << "the open eye while hidden";
    kui::Point at = w.glyph_center(reveal);
    w.t.simulate_mouse_down(w.handle, at);
    w.t.simulate_mouse_up(w.handle, at);
    w.t.run_until_parked();
    w.draw();
    EXPECT_FALSE(w.s().is_masked);
    EXPECT_EQ(w.glyphs(), std::set<std::string>{hide});
    EXPECT_EQ(w.shown().len(), 6u) << "the text itself";
    at = w.glyph_center(hide);
    w.t.simulate_mouse_down(w.handle, at);
    w.t.simulate_mouse_up(w.handle, at);
    w.t.run_until_parked();
    w.draw();
    EXPECT_TRUE(w.s().is_masked);
    EXPECT_EQ(w.shown().len(), 15u);
}

}  // namespace
}  // namespace orsolt::ui
