/*
 * Builds a warning notification that does not hide by itself and pushes it onto the main window's
 * UI root, inside an update of that window.
 */
#include "kelvanor-desk/shell/startup_notices.hpp"

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

void show_device_downloads_disabled(kui::App& app, kui::WindowHandle main_window,
                                    std::string_view reason) {
    // The reason is copied into an owned string, since the notification outlasts this call and the
    // caller's view may not.
    auto note = orsolt::ui::Notification::make()
                    .with_kind(orsolt::ui::NotificationKind::Warning)
                    .with_title(kui::SharedString(downloads_disabled_title))
                    .with_message(kui::SharedString(std::string(reason)))
                    .with_auto_hide(false);
    (void)app.update_window(main_window, [&](kui::Window& window, kui::App& a) {
        orsolt::ui::Root::update(
            window, a,
            [&](orsolt::ui::Root& root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
                // Moves from a local captured by reference, so this must run at most once and
                // before the function returns.
                root.push_notification(std::move(note), w, cx);
            });
    });  // the window was just opened
}

}  // namespace kelvanor::desk
