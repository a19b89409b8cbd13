/*
 * Opens the design gallery in a test application and checks what was drawn, through the scene's
 * primitives and through captured pixels. One test looks for the window's title and the chevron
 * icon; the other draws the fields section alone and compares its texts with those of an
 * application that has only the widget kit set up. A window has to be drawn before its scene is
 * read.
 */
#include "kelvanor-desk/main/design_gallery.hpp"

#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/init.hpp"

#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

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
    // Bounds are cut to whole pixels: an icon at 10.6 that is 12 wide is scanned from 10 to 21.
    for (int y = static_cast<int>(chevron->origin.y);
         y < static_cast<int>(chevron->origin.y + chevron->size.height); ++y)
        for (int x = static_cast<int>(chevron->origin.x);
             x < static_cast<int>(chevron->origin.x + chevron->size.width); ++x)
            lit += frame.pixel(x, y).r > 0.5 ? 1 : 0;
    EXPECT_GT(lit, 3);
}

// One section of the program's gallery drawn alone in a window.
struct OneSection {
    kui::Entity<orsolt::ui::Gallery> gallery;
    orsolt::ui::GallerySection which;
    // A section is built by the gallery with the gallery's own context, so the view enters an
    // update of that entity instead of passing on its own context.
    kui::AnyElement render(kui::Window& window, kui::Context<OneSection>& cx) {
        return cx.app().update(
            gallery, [&](orsolt::ui::Gallery& g, auto& c) { return g.section(which, window, c); });
    }
};

// Joins the drawn texts in scene order with a bar after each, so two results are equal only when
// the texts and their order agree.
std::string section_texts(kui::TestApp& test_app, orsolt::ui::GallerySection which) {
    const kui::WindowHandle handle =
        test_app.open_window<OneSection>({1400, 900}, [&](kui::Window& w, auto& cx) {
            return OneSection{cx.app().template new_entity<orsolt::ui::Gallery>(
                                  [&](kui::Context<orsolt::ui::Gallery>& c) {
                                      return orsolt::ui::Gallery::make(w, c);
                                  }),
                              which};
        });
    test_app.draw(handle);
    std::string texts;
    for (const kui::TextPrimitive* text : test_app.window(handle).scene().all<kui::TextPrimitive>())
        texts += std::string(text->line.text()) + "|";
    return texts;
}

// The window shows the kit's gallery alone: its fields are the kit's text fields, selects,
// comboboxes and notes, without a panel of the program's own pickers.
TEST(DesignGallery, TheFieldsAreTheKitsOwnAlone) {
    kui::TestApp test_app;
    // No kit set-up is called on this application, so the section below relies on what opening the
    // gallery window installs.
    ASSERT_TRUE(open_gallery_window(test_app.app()));
    const std::string fields = section_texts(test_app, orsolt::ui::GallerySection::fields);
    EXPECT_NE(fields.find("Fields|"), std::string::npos) << fields;
    for (const char* program_picker : {"track map palette", "upload selector", "event types"})
        EXPECT_EQ(fields.find(program_picker), std::string::npos) << program_picker;
    // The comparison application gets the kit's widgets and samples directly. A text the program
    // added to the fields section would make the two strings differ.
    kui::TestApp kit_only;
    orsolt::ui::init_widget_kit(kit_only.app());
    orsolt::ui::add_kit_gallery_samples(kit_only.app());
    EXPECT_EQ(fields, section_texts(kit_only, orsolt::ui::GallerySection::fields));
}

}  // namespace
}  // namespace kelvanor::desk
