// The text input's trailing row: spinner, magnifier and clear button by the field's state, and
// what a press on the clear button does.

#include "input/input_fixture.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"

#include "ui-framework/scene.hpp"
#include "ui-framework/subscription.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// The icon asset paths double as the glyphs' identities: the tests match them against the paths of
// the SVGs painted in the scene.
constexpr const char* spinner = "icons/loader.svg";
constexpr const char* magnifier = "icons/figma-search.svg";
constexpr const char* clear = "icons/circle-x.svg";

// Reads the trailing row from the painted scene rather than from the input's state, so a glyph
// counts only if it was drawn.
struct SuffixInput : InputWindow {
    void open_with(bool cleanable, bool search, const char* text, bool multi_line = false) {
        open(
            [&](InputState s) {
                // The shape lambda captures by reference and so may run only while `open_with` is
                // still executing.
                if (multi_line)
                    s = std::move(s).multi_line(3, 1, 3);
                return std::move(s).default_value(text);
            },
            [this, cleanable, search](kui::Entity<InputState> s) {
                // `cleanable` and `search` are captured by value because rendering outlives this
                // call, while `disabled` is read through `this`, so a test can change it after
                // opening and see it at the next render.
                return kui::into_any(kui::div()
                                         .p(kui::px(10))
                                         .child(Input(std::move(s))
                                                    .cleanable(cleanable)
                                                    .search_icon(search)
                                                    .disabled(disabled)
                                                    .min_w(kui::px(300))));
            });
    }
    // Being a set, the result ignores paint order and repeats; comparing it whole also proves that
    // no other SVG was painted.
    std::set<std::string> glyphs() {
        std::set<std::string> paths;
        for (const kui::SvgPrimitive* svg : window().scene().all<kui::SvgPrimitive>())
            paths.insert(std::string(svg->path.view()));
        return paths;
    }
    kui::Bounds glyph_bounds(const char* path) {
        for (const kui::SvgPrimitive* svg : window().scene().all<kui::SvgPrimitive>())
            if (svg->path.view() == path)
                return svg->bounds;
        // A missing glyph fails the test without stopping it, and the empty bounds returned put
        // any later press at their own centre.
        ADD_FAILURE() << "no " << path;
        return {};
    }
};

TEST(InputSuffix, TheFieldStateChoosesSpinnerMagnifierOrClearButton) {
    struct Case {
        const char* name;
        bool cleanable, search;
        const char* text;
        bool loading, disabled, multi_line;
        std::set<std::string> shown;
    };
    // The second row shows the clear button replacing the magnifier once there is text; the
    // multi-line row asks for both and expects neither.
    const Case cases[] = {
        {"search field, empty", true, true, "", false, false, false, {magnifier}},
        {"search field with text", true, true, "ab", false, false, false, {clear}},
        {"loading hides both", true, true, "ab", true, false, false, {spinner}},
        {"disabled has no clear", true, false, "ab", false, true, false, {}},
        {"multi-line never clears", true, true, "ab", false, false, true, {}},
        {"plain field", false, false, "ab", false, false, false, {}},
    };
    for (const Case& c : cases) {
        SuffixInput w;
        w.open_with(c.cleanable, c.search, c.text, c.multi_line);
        w.disabled = c.disabled;
        // Both settings change after the window has opened, and the glyphs are read with no
        // explicit draw, so this relies on `update` leaving a freshly drawn scene.
        w.update([&](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
            s.set_loading(c.loading, cx);
        });
        EXPECT_EQ(w.glyphs(), c.shown) << c.name;
    }
}

TEST(InputSuffix, TheClearButtonEmptiesTheFieldAsOneUndoableEditAndFocusesIt) {
    SuffixInput w;
    w.open_with(true, true, "brake");
    std::size_t changes = 0;
    kui::Subscription counting = w.app.subscribe<InputEvent>(
        *w.state, [&](const kui::Entity<InputState>&, const InputEvent& e, kui::App&) {
            // The comparison adds 1 for a change event and 0 for any other kind.
            changes += e.kind == InputEvent::Kind::change;
        });
    // The point is taken before the press, since the clear glyph is gone once the field is empty.
    kui::Point at = w.glyph_bounds(clear).center();
    w.t.simulate_mouse_down(w.handle, at);
    w.t.simulate_mouse_up(w.handle, at);
    w.t.run_until_parked();
    w.draw();
    EXPECT_EQ(w.s().text(), "");
    EXPECT_EQ(changes, 1u);
    EXPECT_TRUE(w.s().focus_handle.is_focused(w.window()));
    EXPECT_EQ(w.glyphs(), std::set<std::string>{magnifier});
    // One undo must bring back all five letters, which shows that the clearing was recorded as a
    // single step.
    w.update(
        [](InputState& s, kui::Window& win, kui::Context<InputState>& cx) { s.undo(win, cx); });
    EXPECT_EQ(w.s().text(), "brake");
}

TEST(InputSuffix, TheClearButtonLightsUpUnderThePointerAndTabPassesItBy) {
    SuffixInput w;
    w.open_with(true, false, "brake");
    const kui::Point at = w.glyph_bounds(clear).center();
    const kui::Hsla hover_background =
        design::button_colors({design::ButtonKind::transparent_icon, {}},
                              design::ButtonState::hover, false)
            .background;
    // Looks for a quad under the glyph's centre painted in exactly the hover background of the
    // design tokens.
    auto lit = [&] {
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->bounds.contains(at) && quad->background == hover_background)
                return true;
        return false;
    };
    // Without this check before the pointer moves, a quad that always had this colour would pass
    // the next one.
    EXPECT_FALSE(lit());
    w.t.simulate_mouse_move(w.handle, at);
    w.draw();
    EXPECT_TRUE(lit());

    // Tab starts from the field; if the button were a tab stop, focus would land there and the
    // field would lose it.
    w.focus();
    w.key("tab");
    w.draw();
    EXPECT_TRUE(w.s().focus_handle.is_focused(w.window()));
}

// The suffix sets the field's right edge over the owner's padding: the clear button stands where
// it stands without that padding, an owner's suffix one input padding in.
TEST(InputSuffix, TheSuffixKeepsItsOwnDistanceFromTheRightEdge) {
    constexpr const char* owner_glyph = "icons/figma-plus.svg";
    // Returns the glyph's right edge in window coordinates along with the rem size, as plain
    // values because the window is destroyed on return.
    const auto glyph_right = [&](bool cleanable, std::optional<float> owner_padding) {
        SuffixInput w;
        w.open([](InputState s) { return std::move(s).default_value("brake"); },
               [&](kui::Entity<InputState> s) {
                   auto style = kui::StyleRefinement().w(kui::px(300));
                   // With no value given, the style leaves the right padding unset, which provides
                   // the baseline for the clear button.
                   if (owner_padding)
                       style.pr(kui::px(*owner_padding));
                   Input field = Input(std::move(s)).cleanable(cleanable).style(style);
                   // The owner's suffix is added only when there is no clear button, so each
                   // window is searched for the one glyph it was given.
                   if (!cleanable)
                       field = std::move(field).suffix(std::make_shared<const ElementBuilder>(
                           [](kui::Window& win, kui::App& a) {
                               return kui::into_any(Icon(owner_glyph).render(win, a));
                           }));
                   return kui::into_any(kui::div().p(kui::px(10)).child(std::move(field)));
               });
        const kui::Bounds glyph = w.glyph_bounds(cleanable ? clear : owner_glyph);
        return std::pair(glyph.origin.x + glyph.size.width, w.window().rem_size());
    };
    const auto [clear_right, rem] = glyph_right(true, std::nullopt);
    EXPECT_FLOAT_EQ(glyph_right(true, 40.F).first, clear_right) << "the clear button";
    const float owner_inset = design::design_geometry("input_padding") * rem;
    // The field starts at 10 and is 300 wide, so its right edge is at 310. If the inset came to 12
    // pixels, the glyph would have to end at 298; had the owner's padding of 40 applied instead,
    // it would end at 270, far outside the half-pixel tolerance.
    EXPECT_NEAR(glyph_right(false, 40.F).first, 10 + 300 - owner_inset, 0.5) << "the owner's";
}

}  // namespace
}  // namespace orsolt::ui
