// The gallery's font-scale buttons on a window with the kit's Root: a click makes the button's
// size the root size of the theme and the window.

#include "gallery/gallery_fixture.hpp"

#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui::testing {
namespace {

using GalleryFontScale = GalleryFixture;

TEST_F(GalleryFontScale, AClickMakesTheButtonsSizeTheRootSize) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::header);
    kui::Window& window = test_app.window(handle);
    ASSERT_TRUE(text_at(window,
                        "Tab through controls. Test editing, keyboard selection, menus, "
                        "and font scaling."));
    struct Case {
        const char* label;
        float size;
    };
    for (const Case& c : {Case{"Large", 16}, Case{"XS", 10}, Case{"Medium", 14}}) {
        const auto at = text_at(window, c.label);
        ASSERT_TRUE(at) << c.label;
        click(handle, *at);
        test_app.draw(handle);
        EXPECT_FLOAT_EQ(Theme::global(app).font_size, c.size) << c.label;
        EXPECT_FLOAT_EQ(window.rem_size(), c.size) << c.label;
    }
}

}  // namespace
}  // namespace orsolt::ui::testing
