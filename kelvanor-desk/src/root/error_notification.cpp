/*
 * Pushes error, success and warning notifications onto the kit root of a window. A caller that
 * holds the window itself reaches that root directly; one that has only a handle, such as a task
 * resuming after a file read, goes through update_window first, and the result of that call is
 * dropped.
 */
#include "kelvanor-desk/root/error_notification.hpp"

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"

namespace kelvanor::desk::root {

void show_error_notification(kui::Window& window, kui::App& app, std::string text) {
    auto note = orsolt::ui::Notification::make()
                    .with_kind(orsolt::ui::NotificationKind::Error)
                    .with_message(kui::SharedString(std::move(text)));
    orsolt::ui::Root::update(
        window, app,
        [&](orsolt::ui::Root& kit_root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            // The note is moved out of the enclosing function, so this callback can push it only
            // once.
            kit_root.push_notification(std::move(note), w, cx);
        });
}

void show_error_notification(kui::WindowHandle window, kui::App& app, std::string text) {
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        // Here w is a kui::Window&, which selects the overload above; passing the handle again
        // would recurse.
        show_error_notification(w, a, std::move(text));
    });  // a closed window takes no notification
}

namespace {

// Success and warning differ only in the kind passed here.
void show_notification(kui::WindowHandle window, kui::App& app, orsolt::ui::NotificationKind kind,
                       std::string text) {
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        auto note = orsolt::ui::Notification::make().with_kind(kind).with_message(
            kui::SharedString(std::move(text)));
        orsolt::ui::Root::update(
            w, a,
            [&](orsolt::ui::Root& kit_root, kui::Window& in, kui::Context<orsolt::ui::Root>& cx) {
                kit_root.push_notification(std::move(note), in, cx);
            });
    });  // a closed window takes no notification
}

}  // namespace

void show_success_notification(kui::WindowHandle window, kui::App& app, std::string text) {
    show_notification(window, app, orsolt::ui::NotificationKind::Success, std::move(text));
}

void show_warning_notification(kui::WindowHandle window, kui::App& app, std::string text) {
    show_notification(window, app, orsolt::ui::NotificationKind::Warning, std::move(text));
}

}  // namespace kelvanor::desk::root
