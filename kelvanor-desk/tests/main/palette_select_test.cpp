// The palette select: each palette's title is a painted swatch beside its name.
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette_title.hpp"

#include "support/screenshot.hpp"
#include "support/select_kinds_gallery.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// The palette's title element: its swatch beside its name.
testing::SelectTitleElements palette_title_elements() {
    // The test finds this select again by its caption. The item number is cast straight to the
    // palette type, so the items must stand in the order of that enumeration.
    return {{"track map palette", [](std::size_t item, const kui::SharedString&) {
                 return widgets::render_palette_option(static_cast<widgets::TrackMapPalette>(item),
                                                       false);
             }}};
}

// The palette select shows a swatch of the chosen palette beside its name, in its field and
// in its rows.
TEST(SelectItems, ThePaletteSelectShowsASwatchBesideTheName) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init(app);
    // The window receives only a type-erased view, so the build callback also leaves the typed
    // handle here; the selects are reached through it later.
    std::optional<kui::Entity<testing::SelectKindsGallery>> panel;
    kui::WindowOptions options;
    options.size = {1100, 760};
    auto handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        panel = testing::SelectKindsGallery::make(w, a, palette_title_elements());
        return kui::to_any_view(*panel);
    });
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    std::optional<kui::Entity<orsolt::ui::SelectState>> palette;
    for (const auto& sample : app.read(*panel).selects())
        if (sample.caption == "track map palette")
            palette = sample.state;
    ASSERT_TRUE(palette);
    // Searches the scene afresh at each call, so after a redraw the same lambda sees the new
    // frame. Colours are compared exactly, which works because the expected ones come from
    // palette_color and not from captured pixels.
    auto swatch_quads = [&](kui::Hsla color) {
        std::vector<kui::Bounds> found;
        for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == color)
                found.push_back(quad->bounds);
        return found;
    };
    // The test chooses no palette itself, so this is the one the select has to start with.
    const kui::Hsla first_blue =
        widgets::palette_color(widgets::TrackMapPalette::sequential, false, 0, 8);
    const kui::Bounds field = app.read(*palette).bounds;
    // The same colour may be painted elsewhere in the window; only quads centred inside the field
    // count.
    std::vector<kui::Bounds> in_field;
    for (const kui::Bounds& b : swatch_quads(first_blue))
        if (field.contains(b.center()))
            in_field.push_back(b);
    ASSERT_EQ(in_field.size(), 1u) << "the field shows the chosen palette's swatch";
    // However wide the field, the strip is 16 cells of 4 by 10 px at the 14 px root size, in a
    // border of 1 px at that size.
    const float unit = window.rem_size() / 14.F;
    EXPECT_FLOAT_EQ(in_field[0].size.width, 4 * unit);
    EXPECT_FLOAT_EQ(in_field[0].size.height, 10 * unit);
    // The strip is the bordered quad around the first cell. Asking for less than the field's width
    // leaves out the field's own border.
    std::vector<const kui::QuadPrimitive*> strips;
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->border_color.a > 0 && quad->bounds.contains(in_field[0].center()) &&
            field.contains(quad->bounds.center()) && quad->bounds.size.width < field.size.width)
            strips.push_back(quad);
    ASSERT_FALSE(strips.empty());
    // If several quads fit, the last in the scene is taken, which is the innermost where parents
    // are painted before their children.
    const kui::QuadPrimitive& strip = *strips.back();
    EXPECT_FLOAT_EQ(strip.border_widths.left, unit);
    // Sixteen cells of 4 units and a border of one unit at either side make 66 units, so 66 px at
    // a root size of 14 px.
    EXPECT_FLOAT_EQ(strip.bounds.size.width, 16 * 4 * unit + 2 * unit);
    // The first cell begins directly inside the left border, with no padding between them.
    EXPECT_FLOAT_EQ(strip.bounds.origin.x + unit, in_field[0].origin.x);
    app.update(*palette,
               [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& cx) {
                   (void)s.toggle_open(window, cx);
               });
    // Two rounds, so that work left over by the first draw is finished and drawn before the scene
    // is read.
    for (int i = 0; i < 2; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const kui::Hsla viridis =
        widgets::palette_color(widgets::TrackMapPalette::viridis, false, 0, 8);
    // The field still shows the starting palette, so this one swatch has to come from the open
    // list.
    EXPECT_EQ(swatch_quads(viridis).size(), 1u) << "the open list's Viridis row has its swatch";
    EXPECT_TRUE(testing::save_screenshot(window, app, "select_palette_swatches.png"));
}

}  // namespace
}  // namespace kelvanor::desk
