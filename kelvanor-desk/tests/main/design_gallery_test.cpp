#include "kelvanor-desk/main/design_gallery.hpp"

#include "orsolt-ui/gallery/gallery.hpp"

#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace kelvanor::desk {
namespace {

TEST(DesignGallery, OpensTheKitsGalleryWithItsIcons) {
    kui::TestApp test_app;
    auto window = open_gallery_window(test_app.app());
    ASSERT_TRUE(window) << window.error().message;
    test_app.draw(*window);
    kui::Window& w = test_app.window(*window);
    EXPECT_EQ(w.title(), kui::SharedString(orsolt::ui::gallery_window_title));
    EXPECT_TRUE(testing::save_screenshot(w, test_app.app(), "design_gallery.png"));
    // The fields' chevrons come from the embedded icons: the first one drawn lights some pixels.
    std::optional<kui::Bounds> chevron;
    for (const kui::SvgPrimitive* svg : w.scene().all<kui::SvgPrimitive>())
        if (!chevron && svg->path.view() == "icons/figma-chevron-down.svg")
            chevron = svg->bounds;
    ASSERT_TRUE(chevron);
    kui::FrameImage frame = w.capture_frame(test_app.app());
    int lit = 0;
    for (int y = static_cast<int>(chevron->origin.y);
         y < static_cast<int>(chevron->origin.y + chevron->size.height); ++y)
        for (int x = static_cast<int>(chevron->origin.x);
             x < static_cast<int>(chevron->origin.x + chevron->size.width); ++x)
            lit += frame.pixel(x, y).r > 0.5 ? 1 : 0;
    EXPECT_GT(lit, 3);
}

}  // namespace
}  // namespace kelvanor::desk
