/*
 * Posts one foreground task per font that shapes a single "0" and drops the result. The tasks hold
 * the app's address, so it must outlive them.
 */
#include "kelvanor-desk/components/font_preload.hpp"

#include "ui-framework/text_system.hpp"

namespace kelvanor::desk {

void preload_fonts(kui::App& app, const std::vector<FontAtSize>& fonts) {
    for (const FontAtSize& font : fonts)
        app.foreground().post([app = &app, font] {
            kui::TextRun run;
            run.len = 1;
            run.font = font.font;
            (void)app->text_system().shape_line("0", font.size_px, {&run, 1});
        });
}

}  // namespace kelvanor::desk
