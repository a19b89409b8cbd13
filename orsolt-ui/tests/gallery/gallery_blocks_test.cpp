// The sections and samples the kit's building blocks add to the gallery, each drawn, saved as a
// PNG under the build tree, checked at key pixels and worked with the mouse and the keyboard.
#include "gallery/gallery_fixture.hpp"
#include "orsolt-ui/popover/popover.hpp"

#include <string>

namespace orsolt::ui {
namespace {

using testing::count_color;
using testing::find_color;

struct GalleryBlocks : testing::GalleryFixture {
    void SetUp() override {
        GalleryFixture::SetUp();
        add_kit_gallery_samples(app);
    }
};

kui::Hsla button_fill(design::ButtonKind kind) {
    return design::button_colors({kind}, design::ButtonState::normal, false).background;
}

TEST_F(GalleryBlocks, EachSectionDrawsItsSamplesOnItsPanel) {
    struct Case {
        GallerySection section;
        const char* png;
        kui::Hsla shows;  // a colour only the section's samples draw on the panel
        int at_least;     // sampled pixels of it (every second row and column)
    };
    const Case cases[] = {
        {GallerySection::buttons, "gallery_buttons.png", button_fill(design::ButtonKind::primary),
         100},
        {GallerySection::sliders_and_progress, "gallery_progress.png",
         design::design_color("primary"), 40},
        {GallerySection::menus_and_floating_controls, "gallery_floating.png",
         button_fill(design::ButtonKind::secondary), 200},
        {GallerySection::lists, "gallery_lists.png", design::design_color("floating"), 1000},
        {GallerySection::scrolling, "gallery_scrolling.png", design::design_color("hover"), 500},
        {GallerySection::resizable_panels, "gallery_panels.png", design::design_color("app"), 4000},
        {GallerySection::tables_and_navigation, "gallery_tables.png",
         design::design_color("selected"), 40},
        {GallerySection::window_chrome, "gallery_title_bar.png", design::design_color("border"),
         100},
        {GallerySection::styled_looks, "gallery_styles.png", design::design_color("hover"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        kui::FrameImage frame = shoot_section(c.section, c.png, {1000, 560});
        testing::expect_token(frame, 6, 6, design::design_color("panel"));
        EXPECT_GE(count_color(frame, c.shows), c.at_least);
    }
}

}  // namespace
}  // namespace orsolt::ui
