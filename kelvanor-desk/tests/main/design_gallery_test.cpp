#include "kelvanor-desk/main/design_gallery.hpp"

#include "orsolt-ui/gallery/gallery.hpp"

#include "support/screenshot.hpp"
#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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
    // The select's chevrons come from the embedded icons: some light pixels at the right end of
    // the "Speed" select, in the "Fields" section under the "Buttons" one.
    kui::FrameImage frame = w.capture_frame(test_app.app());
    int lit = 0;
    for (int y = 485; y < 502; ++y)
        for (int x = 214; x < 232; ++x)
            lit += frame.pixel(x, y).r > 0.5 ? 1 : 0;
    EXPECT_GT(lit, 3);
}

}  // namespace
}  // namespace kelvanor::desk
