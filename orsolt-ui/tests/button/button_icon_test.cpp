/*
 * Checks how a button's icon resolves to either a plain icon or a turning loader, first as a value
 * and then as drawn glyphs. The first test calls shown() on a table of ButtonIcon values and
 * compares the path, size and colour that come out; it needs no window. The second draws two such
 * values through a small row view and reads the glyphs back from the scene, moving the test clock
 * by hand to see the loader turn.
 */
#include "orsolt-ui/button/button_icon.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

const SizeStep small = SizeStep::small();
const SizeStep large = SizeStep::large();

TEST(ButtonIcon, ChoosesTheIconOrTheLoaderWithItsSizeAndColour) {
    const kui::Hsla red = kui::hsla(0, 1, 0.5f, 1);
    const kui::Hsla blue = kui::hsla(0.66f, 1, 0.5f, 1);
    const Icon plain(kui::SharedString("icons/plus.svg"));
    // plain stays without a size or colour of its own, as several rows rely on that, so each
    // variant is built from a clone.
    const Icon sized = plain.clone().with_size(SizeStep::px(30));
    // Setting a width leaves size_step empty, which is why the row using this icon expects nullopt
    // and not the button's small step.
    const Icon wide = std::move(plain.clone().w(kui::px(40)));
    const Icon tinted = plain.clone().with_color(blue);
    const Icon custom_loader(kui::SharedString("icons/refresh.svg"));

    struct Case {
        const char* name;
        ButtonIcon icon;
        bool spinner;
        kui::SharedString path;
        // Must hold a value in each row that expects a spinner, since the check dereferences it
        // there.
        std::optional<SizeStep> size;
        std::optional<kui::Hsla> color;
    };
    // The values inside each ButtonIcon are, in order, the icon, the loading icon, the button's
    // size, the button's colour and whether it is loading.
    const Case cases[] = {
        {"an icon without a size takes the button's",
         {plain, {}, small, {}, false},
         false,
         "icons/plus.svg",
         small,
         {}},
        {"an icon keeps its own size",
         {sized, {}, small, {}, false},
         false,
         "icons/plus.svg",
         SizeStep::px(30),
         {}},
        {"an icon with only a width keeps its own sizing",
         {wide, {}, small, {}, false},
         false,
         "icons/plus.svg",
         std::nullopt,
         {}},
        {"the button's colour replaces the icon's",
         {tinted, {}, small, red, false},
         false,
         "icons/plus.svg",
         small,
         red},
        {"without a button colour the icon keeps its own",
         {tinted, {}, small, {}, false},
         false,
         "icons/plus.svg",
         small,
         blue},
        {"loading shows the default loader at the button's size, not the icon's",
         {sized, {}, large, {}, true},
         true,
         IconName::path(spinner_default_icon),
         large,
         {}},
        {"loading turns the given loading icon",
         {plain, custom_loader, small, red, true},
         true,
         "icons/refresh.svg",
         small,
         red},
        {"a spinner always takes the button's size",
         {Spinner{plain.clone(), SizeStep::px(50), {}}, {}, small, {}, false},
         true,
         "icons/plus.svg",
         small,
         {}},
    };
    for (const Case& c : cases) {
        ButtonIconVariant shown = c.icon.shown();
        // A mismatch has to end the test here: going on could dereference the empty size of a
        // plain icon's row.
        ASSERT_EQ(std::holds_alternative<Spinner>(shown), c.spinner) << c.name;
        if (const auto* s = std::get_if<Spinner>(&shown)) {
            EXPECT_EQ(s->icon.path, kui::SharedString(c.path)) << c.name;
            EXPECT_EQ(s->size, *c.size) << c.name;
            EXPECT_EQ(s->color, c.color) << c.name;
        } else {
            const Icon& i = std::get<Icon>(shown);
            EXPECT_EQ(i.path, kui::SharedString(c.path)) << c.name;
            // Compared as optionals, so an icon that should have no size step fails if it was
            // given one.
            EXPECT_EQ(i.size_step, c.size) << c.name;
            EXPECT_EQ(i.text_color, c.color) << c.name;
        }
    }
}

// Draws the icons in a row whose text colour is white; the icons carry no colour of their own, so
// the white must come from the row.
struct IconRow {
    std::vector<ButtonIcon> icons;
    kui::AnyElement render(kui::Window&, kui::Context<IconRow>&) {
        auto row = kui::div();
        row.flex().flex_row().items_start().text_color(kui::hsla(0, 0, 1, 1));
        // The view is rendered again at each draw, so the row gets copies and the list stays
        // whole.
        for (const ButtonIcon& i : icons)
            row.child(ButtonIcon(i));
        return kui::into_any(std::move(row));
    }
};

TEST(ButtonIcon, DrawsTheGlyphAtTheChosenSizeInTheTextColour) {
    kui::TestApp t;
    init(t.app());
    std::vector<ButtonIcon> icons;
    icons.push_back({Icon(kui::SharedString("icons/plus.svg")), {}, small, {}, false});
    // Loading without a loading icon, so the default loader is drawn in place of the plus.
    icons.push_back({Icon(kui::SharedString("icons/plus.svg")), {}, large, {}, true});
    auto handle = t.open_window<IconRow>(
        {200, 100}, [&](kui::Window&, kui::Context<IconRow>&) { return IconRow{icons}; });
    // The glyph sizes scale with the root size, so it is set before the draw and the expected
    // widths are the design values times 14.
    t.window(handle).set_rem_size(14);
    t.draw(handle);
    auto glyphs = t.window(handle).scene().all<kui::SvgPrimitive>();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->path, kui::SharedString("icons/plus.svg"));
    EXPECT_FLOAT_EQ(glyphs[0]->bounds.size.width, design::design_geometry("compact_glyph") * 14);
    EXPECT_FLOAT_EQ(glyphs[0]->color.l, 1);
    EXPECT_EQ(glyphs[1]->path, IconName::path(spinner_default_icon));
    EXPECT_FLOAT_EQ(glyphs[1]->bounds.size.width, design::design_geometry("icon_glyph") * 14);
    // The loader turns, eased: slow at first (an eighth of a turn after a quarter of its period),
    // half a turn at half its period.
    float before = glyphs[1]->rotation_radians;
    // A steady turn would have reached pi/2, about 1.571, by now; the expected pi/4, about 0.785,
    // shows the easing.
    t.advance_clock(spinner_turn / 4);
    t.draw(handle);
    glyphs = t.window(handle).scene().all<kui::SvgPrimitive>();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NEAR(glyphs[1]->rotation_radians - before, 3.14159265f / 4, 1e-3);
    // The two advances add up to half a period, and the angle is still measured from the first
    // draw.
    t.advance_clock(spinner_turn / 4);
    t.draw(handle);
    glyphs = t.window(handle).scene().all<kui::SvgPrimitive>();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NEAR(glyphs[1]->rotation_radians - before, 3.14159265f, 1e-3);
}

}  // namespace
}  // namespace orsolt::ui
