#include "kelvanor-desk/orsolt_cloud/cloud_notifications.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/shell/operation_notification.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/progress/progress.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

struct CloudOperationNotificationKey {};

// The detail line, when there is one, above the bar of the operation's progress.
kui::AnyElement progress_content(const std::string& element_id,
                                 const std::optional<std::string>& detail, float percent) {
    auto column = kui::div();
    column.flex().flex_col().gap(kui::rems(4.f / orsolt::ui::design::design_px_per_rem));
    if (detail)
        column.child(kui::div()
                         .text_color(orsolt::ui::design::design_color("muted"))
                         .child(kui::text(kui::SharedString(*detail))));
    column.child(
        kui::div()
            .role(kui::AccessRole::progress_bar)
            .aria_label(kui::SharedString("Progress"))
            .aria_text_value(kui::SharedString(std::to_string(static_cast<int>(percent)) + "%"))
            .child(orsolt::ui::Progress::make(
                       kui::ElementId(kui::SharedString(element_id + "-progress")))
                       .value(percent)));
    return kui::into_any(std::move(column));
}

// A failure is told in the user's words: the runtime's raw text becomes the sentence the
// failure rules give for it (a full quota, no network, a time-out, a missing file).
std::string shown_text(const CloudNotificationContent& content) {
    const auto* outcome = std::get_if<CloudOutcome>(&content.state);
    if (outcome && outcome->kind == orsolt::ui::NotificationKind::Error)
        return describe_operation_failure(outcome->message);
    return content.shown_message();
}

}  // namespace

const std::string& CloudNotificationContent::label() const {
    return std::visit([](const auto& s) -> const std::string& { return s.label; }, state);
}

std::string CloudNotificationContent::shown_message() const {
    if (const auto* progress = std::get_if<CloudProgress>(&state))
        return progress->cancel_requested ? "Cleaning up..." : progress->message;
    return std::get<CloudOutcome>(state).message;
}

float CloudNotificationContent::shown_progress() const {
    if (const auto* progress = std::get_if<CloudProgress>(&state))
        return std::clamp(progress->progress, 0.f, 100.f);
    return 100.f;
}

orsolt::ui::Notification cloud_operation_notification(std::uint64_t id,
                                                      const CloudNotificationContent& content,
                                                      std::optional<CloudCancel> cancel) {
    const std::string element_id = cloud_operation_id_prefix + std::to_string(id);
    auto notification = orsolt::ui::Notification::make()
                            .with_key(typeid(CloudOperationNotificationKey), element_id)
                            .with_title(kui::SharedString(content.label()))
                            .with_message(kui::SharedString(shown_text(content)))
                            // An operation's card stays until the person dismisses it, outcome
                            // and all.
                            .with_auto_hide(false);
    if (const auto* outcome = std::get_if<CloudOutcome>(&content.state)) {
        notification = std::move(notification).with_kind(outcome->kind);
        if (!outcome->open_url)
            return notification;
        return std::move(notification)
            .with_action([element_id, url = *outcome->open_url](const orsolt::ui::Notification&,
                                                                kui::Window&, kui::App&) {
                return render_dialog_button(
                    {.id = element_id + "-open",
                     .label = "Open",
                     .style = ButtonKind::secondary,
                     .on_click = [url](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                         (void)app.open_url(url);  // the platform's business from here on
                     }});
            });
    }

    notification =
        std::move(notification)
            .with_content([element_id, detail = std::get<CloudProgress>(content.state).detail,
                           percent = content.shown_progress()](const orsolt::ui::Notification&,
                                                               kui::Window&, kui::App&) {
                return progress_content(element_id, detail, percent);
            });
    if (!cancel)
        return notification;
    // Once asked, the cancel is under way: the button is off until the outcome replaces it.
    const bool cancelling = std::get<CloudProgress>(content.state).cancel_requested;
    return std::move(notification)
        .with_action([element_id, cancelling, cancel = std::move(*cancel)](
                         const orsolt::ui::Notification&, kui::Window&, kui::App&) {
            return render_dialog_button({.id = element_id + "-cancel",
                                         .label = "Cancel",
                                         .style = ButtonKind::secondary,
                                         .disabled = cancelling,
                                         .on_click = [cancel](const kui::ClickEvent&, kui::Window&,
                                                              kui::App& app) { cancel(app); }});
        });
}

}  // namespace kelvanor::desk
