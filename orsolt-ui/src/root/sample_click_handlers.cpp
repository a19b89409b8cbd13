/*
 * Builds three click handlers for sample controls. One writes a new root size into the global
 * theme, and the other two go through Root to open the example dialog or push a notification.
 */
#include "orsolt-ui/root/sample_click_handlers.hpp"

#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"

namespace orsolt::ui {

kui::ClickHandler gallery_scale_handler(float root_size_px) {
    return [root_size_px](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        Theme::global_mut(app).font_size = root_size_px;
        Theme::sync_design_tokens(app);
        // Root::render copies the theme's font size into the window's rem size, so the new scale
        // shows only once windows are drawn again.
        app.refresh_windows();
    };
}

kui::ClickHandler gallery_dialog_sample_handler() {
    return [](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        Root::open_example_dialog(window, app);
    };
}

kui::ClickHandler gallery_notification_sample_handler() {
    return [](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        Notification notification =
            Notification::make().with_message("Operation completed").with_title("Orsolt Telemetry");
        Root::update(window, app, [&](Root& root, kui::Window& w, kui::Context<Root>& cx) {
            root.push_notification(std::move(notification), w, cx);
        });
    };
}

}  // namespace orsolt::ui
