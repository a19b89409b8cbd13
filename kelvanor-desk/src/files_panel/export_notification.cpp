/*
 * Shows an export job as a notification card in a window and keeps that card in step with the job.
 * The card holds no copy of the state: its content callback reads the job at each draw, and an
 * observer refreshes the window whenever the job notifies. The same card thus goes from progress
 * with a Cancel button to the result, without being pushed again.
 */
#include "kelvanor-desk/files_panel/export_notification.hpp"

#include "kelvanor-desk-model/state/exported_file_reveal.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/shell/operation_notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Its type, together with the job's id, keys the card, so that two exports get separate cards.
struct ExportNotificationKey {};

// Trims the status; an empty or blank one becomes the preparing text. In "  Writing\n" first is 2
// and last is 8, so 7 characters are kept.
std::string status_label(const std::string& status) {
    const auto first = status.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return export_preparing_status;
    const auto last = status.find_last_not_of(" \t\r\n");
    return status.substr(first, last - first + 1);
}

kui::AnyElement button(const char* id, const char* label, kui::ClickHandler click) {
    return render_dialog_button(
        {.id = id, .label = label, .style = ButtonKind::secondary, .on_click = std::move(click)});
}

}  // namespace

kui::AnyElement export_notification_content(const kui::Entity<ExportJob>& job, kui::App& app) {
    const ExportJob& state = job.read(app);
    if (!state.finished) {
        auto cancel =
            button(cancel_export_button_id, "Cancel",
                   [weak = job.downgrade()](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                       (void)a.update(weak, [](ExportJob& j, auto& cx) {
                           // Sets the flag and the cancelling status but does not finish the job,
                           // so the progress view stays until the export itself ends.
                           j.request_cancel();
                           cx.notify();
                       });
                   });
        // Job progress runs from 0 to 1000, so 455 is passed on as 45.5.
        return render_operation_progress({.id = export_progress_id,
                                          .kind = OperationKind::Export,
                                          .item = state.file_name,
                                          .status = status_label(state.status),
                                          .detail = std::nullopt,
                                          .progress = static_cast<float>(state.progress) / 10.0F,
                                          .cleaning_up = state.cancel_flag->load()},
                                         std::move(cancel));
    }
    if (state.cancelled)
        return render_operation_result(export_result_id, OperationKind::Export, state.file_name,
                                       OperationOutcome::Cancelled, "", std::nullopt);
    if (state.failed)
        return render_operation_result(export_result_id, OperationKind::Export, state.file_name,
                                       OperationOutcome::Failed, state.status, std::nullopt);
    // The handler copies the path, because `state` is a reference that must not outlive this call.
    return render_operation_result(
        export_result_id, OperationKind::Export, state.file_name, OperationOutcome::Succeeded,
        export_saved_status,
        button(show_export_button_id, "Show",
               [path = state.path](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                   reveal_exported_file(path, a);
               }));
}

void show_export_notification(const kui::Entity<ExportJob>& job, kui::WindowHandle window,
                              kui::App& app) {
    // The card draws the job as it stands, so each step of the job redraws the window.
    app.observe(job,
                [window](const kui::Entity<ExportJob>&, kui::App& a) {
                    (void)a.update_window(window, [](kui::Window& w, kui::App&) { w.refresh(); });
                })
        .detach();
    // The content callback holds the job strongly, while `start_export` finishes it through a weak
    // handle: the card helps keep the job alive until then.
    auto card =
        orsolt::ui::Notification::make()
            .with_key(typeid(ExportNotificationKey), std::to_string(job.id()))
            .with_auto_hide(false)
            .with_content([job](const orsolt::ui::Notification&, kui::Window&, kui::App& a) {
                return export_notification_content(job, a);
            });
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        orsolt::ui::Root::update(w, a, [&](orsolt::ui::Root& root, kui::Window& in, auto& cx) {
            root.push_notification(std::move(card), in, cx);
        });
    });  // a closed window takes no notification
}

}  // namespace kelvanor::desk
