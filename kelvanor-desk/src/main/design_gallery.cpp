/*
 * Runs the widget gallery as a program of its own, without the desk's workspace or bridge. The
 * asset source and the widget kit are set up before the window opens; a failed open ends in a
 * fatal error, otherwise the status is 0.
 */
#include "kelvanor-desk/main/design_gallery.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk/main/program_logging.hpp"

#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/init.hpp"

#include <memory>

namespace kelvanor::desk {

std::expected<kui::WindowHandle, kui::UiError> open_gallery_window(kui::App& app) {
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    orsolt::ui::init_widget_kit(app);
    orsolt::ui::add_kit_gallery_samples(app);
    return orsolt::ui::open_design_gallery(app);
}

int run_design_gallery() {
    kui::App app;
    auto window = open_gallery_window(app);
    if (!window)
        stop_with_fatal_error("open design gallery: " + window.error().message);
    app.run();
    return 0;
}

}  // namespace kelvanor::desk
