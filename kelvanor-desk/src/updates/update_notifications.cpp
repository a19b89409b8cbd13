#include "kelvanor-desk/updates/update_notifications.hpp"

#include <fmt/format.h>

#include <typeindex>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/updates/updater.hpp"
#include "orsolt-ui/root/root.hpp"

namespace kelvanor::desk {
namespace {

// The notifications' own type: a later one of the same id replaces the earlier.
struct UpdateNotification {};

orsolt::ui::Notification keyed(std::string_view id) {
    return orsolt::ui::Notification::make().with_key(std::type_index(typeid(UpdateNotification)),
                                                     std::string(id));
}

std::optional<orsolt::ui::Notification> notification_for(const UpdateStatus& outcome, bool released,
                                                         bool manual) {
    if (std::holds_alternative<update_status::UpToDate>(outcome) && manual)
        return up_to_date_notification();
    if (const auto* ready = std::get_if<update_status::Ready>(&outcome); ready && released)
        return ready_notification(ready->version);
    if (const auto* failed = std::get_if<update_status::Failed>(&outcome); failed && manual)
        return check_failed_notification(failed->text);
    return std::nullopt;
}

}  // namespace

orsolt::ui::Notification up_to_date_notification() {
    return keyed("result")
        .with_kind(orsolt::ui::NotificationKind::Success)
        .with_title("Kelvanor is up to date");
}

orsolt::ui::Notification check_failed_notification(std::string text) {
    return keyed("result")
        .with_kind(orsolt::ui::NotificationKind::Error)
        .with_title("Could not check for updates")
        .with_message(kui::SharedString(std::move(text)));
}

orsolt::ui::Notification ready_notification(std::string version) {
    return keyed("ready")
        .with_kind(orsolt::ui::NotificationKind::Success)
        .with_title(kui::SharedString(fmt::format("Kelvanor {} is ready", version)))
        .with_message("It installs when you quit Kelvanor.")
        .with_action([](const orsolt::ui::Notification&, kui::Window&, kui::App&) {
            return render_dialog_button(
                {.id = std::string(restart_to_update_button_id),
                 .label = "Restart now",
                 .style = ButtonKind::primary,
                 .on_click = [](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                     restart_to_update(app);
                 }});
        });
}

void show_update_outcome(kui::WindowHandle window, const UpdateStatus& outcome, bool released,
                         bool manual, kui::App& app) {
    auto note = notification_for(outcome, released, manual);
    if (!note)
        return;
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        orsolt::ui::Root::update(
            w, a,
            [&](orsolt::ui::Root& kit_root, kui::Window& in, kui::Context<orsolt::ui::Root>& cx) {
                kit_root.push_notification(std::move(*note), in, cx);
            });
    });  // a closed window takes no notification
}

}  // namespace kelvanor::desk
