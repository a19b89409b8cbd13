/*
 * Turns a device link into a running transfer and keeps one notification card in step with it. The
 * link is parsed, the transfer is started, a card goes to the main window, and a coroutine then
 * carries updates from the transfer's channel into the DownloadJob entity. The card draws from
 * that entity, so the update loop does not touch the card: a change of the entity redraws the
 * window. When an update yields a path, the root view opens it.
 */
#include "kelvanor-desk/shell/device_download_jobs.hpp"

#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/shell/operation_notification.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Only the type is used: with the job's id it forms the card's key, so jobs with different ids
// have different keys.
struct DownloadNotificationKey {};

OperationOutcome outcome_of(DownloadJobState state) {
    switch (state) {
        case DownloadJobState::Completed:
            return OperationOutcome::Succeeded;
        case DownloadJobState::Cancelled:
            return OperationOutcome::Cancelled;
        // Running is listed to keep the switch complete; download_job_content draws a running job
        // as progress and does not ask for its outcome.
        case DownloadJobState::Failed:
        case DownloadJobState::Running:
            break;
    }
    return OperationOutcome::Failed;
}

kui::AnyElement cancel_button(const kui::Entity<DownloadJob>& job) {
    // The click handler holds the job weakly, so the button by itself does not keep the job alive.
    return render_dialog_button(
        {.id = download_cancel_button_id,
         .label = "Cancel",
         .style = ButtonKind::secondary,
         .on_click = [weak = job.downgrade()](const kui::ClickEvent&, kui::Window&, kui::App& a) {
             (void)a.update(weak, [](DownloadJob& j, kui::Context<DownloadJob>& cx) {
                 j.cancel_job(cx);
             });  // a job that has gone has nothing to cancel
         }});
}

void show_job(const kui::Entity<DownloadJob>& job, kui::WindowHandle window, kui::App& app) {
    // Leaving here costs only the card: the caller still follows the job, so its updates are
    // applied without one.
    if (!app.find_window(window)) {
        log_error_text("window not found");
        return;
    }
    // The card draws the job as it stands, so each step of the job redraws the window.
    app.observe(job,
                [window](const kui::Entity<DownloadJob>&, kui::App& a) {
                    (void)a.update_window(window, [](kui::Window& w, kui::App&) { w.refresh(); });
                })
        .detach();
    // With auto-hide off the card can outlast a transfer of any length. Its content closure owns a
    // strong handle, so the job's entity lives at least as long as the card and the final result
    // can still be drawn.
    auto card = orsolt::ui::Notification::make()
                    .with_key(typeid(DownloadNotificationKey), std::to_string(job.id()))
                    .with_auto_hide(false)
                    .with_content([job](const orsolt::ui::Notification&, kui::Window&,
                                        kui::App& a) { return download_job_content(job, a); });
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        orsolt::ui::Root::update(w, a, [&](orsolt::ui::Root& root, kui::Window& in, auto& cx) {
            root.push_notification(std::move(card), in, cx);
        });
    });
}

void open_finished(const std::filesystem::path& path, const kui::WeakEntity<root::Root>& root,
                   kui::WindowHandle window, kui::App& app) {
    auto opened = app.update_window(window, [&](kui::Window& w, kui::App& a) {
        return a.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            view.open_path(path, w, root::FileOrigin::DeviceDownload, cx);
        });
    });
    // The two levels fail separately: the outer result is empty when the window could not be
    // updated, the inner one when the root view could not.
    if (!opened || !*opened)
        log_error_text("The downloaded outing could not be opened: the window has gone");
}

// Waits for each update off the UI thread and applies it on it, until the final one.
kui::Task<void> follow_job(kui::App& app, kui::Entity<DownloadJob> job,
                           std::shared_ptr<DownloadUpdates::Receiver> updates,
                           kui::WeakEntity<root::Root> root, kui::WindowHandle window) {
    while (true) {
        // receive() may block, so it runs in the background. The next one is spawned only after
        // the previous update has been applied, which keeps updates in the order they arrive, and
        // the closure's shared pointer keeps the receiver alive while it waits.
        auto waiting = app.background().spawn([updates] { return updates->receive(); });
        std::optional<DownloadUpdate> update = co_await waiting;
        if (!update)
            co_return;  // the transfer ended without a word
        // The kind of update ends the loop, not the result of applying it: anything other than
        // DownloadProgressed is the last one.
        const bool last = !std::holds_alternative<DownloadProgressed>(*update);
        auto finished = app.update(job, [&](DownloadJob& j, kui::Context<DownloadJob>& cx) {
            return j.apply_update(*update, cx);
        });
        if (finished)
            open_finished(*finished, root, window, app);
        if (last)
            co_return;
    }
}

}  // namespace

kui::AnyElement download_job_content(const kui::Entity<DownloadJob>& job, kui::App& app) {
    const DownloadJob& state = job.read(app);
    if (state.state == DownloadJobState::Running)
        return render_operation_progress({.id = download_progress_id,
                                          .kind = OperationKind::Download,
                                          .item = state.title,
                                          .status = state.message,
                                          .detail = state.size_text(),
                                          .progress = state.percent(),
                                          .cleaning_up = state.cancelled()},
                                         cancel_button(job));
    return render_operation_result(download_result_id, OperationKind::Download, state.title,
                                   outcome_of(state.state), state.message, std::nullopt);
}

void run_device_download_job(std::string_view link, kui::WeakEntity<root::Root> root,
                             kui::WindowHandle main_window, kui::App& app) {
    auto parsed = application::parse_device_outing_link(link);
    // A link that does not parse starts no job; the reason is shown in the main window if that
    // still exists.
    if (!parsed) {
        if (app.find_window(main_window))
            root::show_error_notification(main_window, app, parsed.error());
        else
            log_error_text("window not found");
        return;
    }
    start_device_download_job(*parsed, std::move(root), main_window, app);
}

void start_device_download_job(const application::DeviceOutingLink& link,
                               kui::WeakEntity<root::Root> root, kui::WindowHandle main_window,
                               kui::App& app, DeviceHttpTimeouts timeouts) {
    auto started = DeviceDownloads::start(app, link, timeouts);
    if (!started)
        return;
    // The card and its observer are in place before the loop starts, so the first update already
    // causes a redraw.
    show_job(started->job, main_window, app);
    // Ownership is shared because both the coroutine and each background wait need the receiver.
    auto updates = std::make_shared<DownloadUpdates::Receiver>(std::move(started->updates));
    // follow_job takes its arguments by value, so the coroutine owns them after this lambda has
    // returned. Only app is held by reference and has to outlive the detached task.
    app.foreground()
        .spawn([&app, job = started->job, updates, root = std::move(root), main_window] {
            return follow_job(app, job, updates, root, main_window);
        })
        .detach();
}

}  // namespace kelvanor::desk
