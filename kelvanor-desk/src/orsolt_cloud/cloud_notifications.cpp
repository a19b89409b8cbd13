/*
 * Builds the notification card for a cloud upload or download and renders what it shows. The card
 * holds a handle to a shared view entity and reads it on each render, so one card goes from
 * progress to outcome as the view's state changes. Progress is drawn with an optional cancel
 * button, an outcome with an optional button that opens a link.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_notifications.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/shell/operation_notification.hpp"
#include "orsolt-ui/icon/icon_name.hpp"

namespace kelvanor::desk {

namespace {

// Never instantiated: its type identity, paired with the element id, forms the notification's key
// and keeps it apart from keys built on other types.
struct CloudOperationNotificationKey {};

OperationKind operation_kind(bool download) {
    return download ? OperationKind::Download : OperationKind::Upload;
}

// Error and cancel outcomes have their own contents; every other kind tells of a success.
OperationOutcome operation_outcome(orsolt::ui::NotificationKind kind) {
    if (kind == orsolt::ui::NotificationKind::Error)
        return OperationOutcome::Failed;
    // Info stands for a cancelled operation here, not for a neutral message.
    if (kind == orsolt::ui::NotificationKind::Info)
        return OperationOutcome::Cancelled;
    return OperationOutcome::Succeeded;
}

const char* result_id(OperationOutcome outcome) {
    switch (outcome) {
        case OperationOutcome::Failed:
            return "cloud-operation-error";
        case OperationOutcome::Cancelled:
            return "cloud-operation-cancelled";
        case OperationOutcome::Succeeded:
            break;
    }
    return "cloud-operation-success";
}

// The address is copied into the click handler, which runs long after the outcome passed to the
// renderer may have been replaced.
kui::AnyElement open_button(const std::string& url) {
    return render_dialog_button(
        {.id = "open-cloud-operation-" + url,
         .label = "Open",
         .style = ButtonKind::secondary,
         .on_click =
             [url](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                 (void)app.open_url(url);  // the platform's business from here on
             },
         .icon = std::string(orsolt::ui::IconName::path(orsolt::ui::IconName::external_link))});
}

// Once asked, the cancel is under way: the button is off until the outcome replaces it.
kui::AnyElement cancel_button(bool cancelling, const CloudCancelButton& button) {
    return render_dialog_button(
        {.id = button.id,
         .label = "Cancel",
         .style = ButtonKind::secondary,
         .disabled = cancelling,
         .on_click = [cancel = button.cancel](const kui::ClickEvent&, kui::Window&, kui::App& app) {
             cancel(app);
         }});
}

kui::AnyElement render_outcome(const CloudOutcome& outcome) {
    const OperationOutcome ended = operation_outcome(outcome.kind);
    // Stays empty when the outcome has no address, and the card is then drawn without a button.
    std::optional<kui::AnyElement> action;
    if (outcome.open_url)
        action = open_button(*outcome.open_url);
    return render_operation_result(result_id(ended), operation_kind(outcome.download),
                                   outcome.label, ended, outcome.message, std::move(action));
}

kui::AnyElement render_operation_content(const CloudOperationView& view) {
    if (const auto* outcome = std::get_if<CloudOutcome>(&view.content.state))
        return render_outcome(*outcome);
    // Reached only when the state is not an outcome; a third alternative in the variant would make
    // this throw, so it would need a branch of its own above.
    const auto& progress = std::get<CloudProgress>(view.content.state);
    std::optional<kui::AnyElement> action;
    // An operation that cannot be cancelled has no cancel entry and shows progress alone. The
    // request flag both disables the button and marks the card as cleaning up.
    if (view.cancel)
        action = cancel_button(progress.cancel_requested, *view.cancel);
    return render_operation_progress({.id = "cloud-operation-progress",
                                      .kind = operation_kind(progress.download),
                                      .item = progress.label,
                                      .status = progress.message,
                                      .detail = progress.detail,
                                      .progress = progress.progress,
                                      .cleaning_up = progress.cancel_requested},
                                     std::move(action));
}

}  // namespace

// Downloads are told apart by their resource and uploads by their operation number, so the buttons
// of cards shown together keep distinct ids.
std::string cancel_download_button_id(const std::string& resource_id) {
    return "cancel-cloud-download-notification-" + resource_id;
}

std::string cancel_upload_button_id(std::uint64_t operation_id) {
    return "cancel-cloud-upload-notification-" + std::to_string(operation_id);
}

// The return type is spelled out so that the visitor yields a reference, not a copy. Each
// alternative must therefore have a string label, and the reference is good only until the state
// is replaced.
const std::string& CloudNotificationContent::label() const {
    return std::visit([](const auto& s) -> const std::string& { return s.label; }, state);
}

orsolt::ui::Notification cloud_operation_notification(std::uint64_t id,
                                                      kui::Entity<CloudOperationView> view) {
    // The same id gives the same key, so an operation must keep its number for as long as its card
    // should be recognised as the same one.
    const std::string element_id = cloud_operation_id_prefix + std::to_string(id);
    // An operation's card stays until the person dismisses it, outcome and all.
    return orsolt::ui::Notification::make()
        .with_key(typeid(CloudOperationNotificationKey), element_id)
        .with_auto_hide(false)
        .with_content(
            [view = std::move(view)](const orsolt::ui::Notification&, kui::Window&, kui::App& app) {
                const CloudOperationView& shown = app.read(view);
                return render_operation_content(shown);
            });
}

}  // namespace kelvanor::desk
