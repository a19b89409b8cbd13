#include "kelvanor-desk/main/design_gallery.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk/components/select_items/select_kinds_gallery.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette_title.hpp"

#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/init.hpp"

#include <cstdio>
#include <memory>

namespace kelvanor::desk {

SelectTitleElements design_gallery_title_elements() {
    return {{"track map palette", [](std::size_t item, const kui::SharedString&) {
                 return widgets::render_palette_option(static_cast<widgets::TrackMapPalette>(item),
                                                       false);
             }}};
}

std::expected<kui::WindowHandle, kui::UiError> open_gallery_window(kui::App& app) {
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    orsolt::ui::init_widget_kit(app);
    orsolt::ui::add_kit_gallery_samples(app);
    add_select_kinds_gallery_sample(app, design_gallery_title_elements());
    return orsolt::ui::open_design_gallery(app);
}

int run_design_gallery() {
    kui::App app;
    auto window = open_gallery_window(app);
    if (!window) {
        std::fprintf(stderr, "open design gallery: %s\n", window.error().message.c_str());
        return 1;
    }
    app.run();
    return 0;
}

}  // namespace kelvanor::desk
