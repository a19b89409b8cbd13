#include "kelvanor-desk/main/design_gallery.hpp"

#include "orsolt-ui/gallery/gallery.hpp"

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
    kui::AnyElement render(kui::Window& window, kui::Context<OneSection>& cx) {
        return cx.app().update(
            gallery, [&](orsolt::ui::Gallery& g, auto& c) { return g.section(which, window, c); });
    }
};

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

// The program's own select kinds join the kit's fields; the selection controls keep only their
// checkbox, radio and switch rows.
TEST(DesignGallery, TheProgramsSelectKindsStandAmongTheFields) {
    kui::TestApp test_app;
    ASSERT_TRUE(open_gallery_window(test_app.app()));
    const std::string selection =
        section_texts(test_app, orsolt::ui::GallerySection::selection_controls);
    const std::string fields = section_texts(test_app, orsolt::ui::GallerySection::fields);
    for (const char* control : {"Checkbox|", "Radio|", "Switch|"})
        EXPECT_NE(selection.find(control), std::string::npos) << control;
    for (const char* kind : {"track map palette", "upload selector"}) {
        EXPECT_EQ(selection.find(kind), std::string::npos) << kind;
        EXPECT_NE(fields.find(kind), std::string::npos) << kind;
    }
}

}  // namespace
}  // namespace kelvanor::desk
