/*
 * Asks the user to confirm script deletions in the main window, one dialog at a time, and sends
 * each answer back to its requester. Prompts wait in an app-wide queue; show_next opens the front
 * one, and the dialog's callbacks end in finish, which answers it, frees the slot and posts the
 * next show_next. The showing flag keeps a second dialog from opening meanwhile. A window that
 * cannot be reached counts as a no.
 */
#include "kelvanor-desk/bridge/native_confirmations.hpp"

#include <deque>
#include <memory>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/dialogs/warning_detail.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::NativeConfirmationPrompt;

// Shared by the callbacks of one dialog, so whichever runs first settles the answer and the others
// find it answered.
struct PendingPrompt {
    NativeConfirmationPrompt prompt;
    bool answered = false;

    void answer(bool confirmed) {
        if (answered)
            return;
        answered = true;
        prompt.answer.send(confirmed);
    }
};

struct NativeConfirmationQueue {
    std::deque<std::shared_ptr<PendingPrompt>> waiting;
    bool showing = false;
};

// The queue is created on first use, so no setup call is needed before the first prompt arrives.
NativeConfirmationQueue& queue_of(kui::App& app) {
    if (!app.has_global<NativeConfirmationQueue>())
        app.set_global(NativeConfirmationQueue{});
    return app.global_mut<NativeConfirmationQueue>();
}

void show_next(kui::WindowHandle window, kui::App& app);

// Answers the shown prompt (no, unless it was answered) and moves on to the next one.
void finish(const std::shared_ptr<PendingPrompt>& pending, bool confirmed, kui::WindowHandle window,
            kui::App& app) {
    // Without this return, a close arriving after a button press would clear showing while the
    // next prompt's dialog may already be open.
    if (pending->answered)
        return;
    pending->answer(confirmed);
    queue_of(app).showing = false;
    // Posted rather than called, so the next dialog opens in a later step and not inside the
    // callback of the one being answered.
    app.foreground().post([window, &app] { show_next(window, app); });
}

DialogForm confirmation_form(const std::shared_ptr<PendingPrompt>& pending,
                             kui::WindowHandle window) {
    DialogForm form;
    form.title = std::string(script_deletion_question);
    form.children.push_back(warning_detail(pending->prompt.prompt));
    // A stray click beside the dialog must not count as an answer.
    form.close_on_backdrop_click = false;
    form.buttons.confirm_label = "Delete";
    form.buttons.cancel_label = "Cancel";
    form.buttons.confirm_style = ButtonKind::destructive;
    form.on_confirm([pending, window](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        finish(pending, true, window, app);
        return true;
    });
    form.buttons.cancel = std::make_shared<const DialogCallback>(
        [pending, window](const kui::ClickEvent&, kui::Window&, kui::App& app) {
            finish(pending, false, window, app);
            return true;
        });
    // Closing the dialog without pressing a button is a no, so the requester still gets an answer.
    form.buttons.close = std::make_shared<const DialogCloseCallback>(
        [pending, window](kui::Window&, kui::App& app) { finish(pending, false, window, app); });
    return form;
}

void show_next(kui::WindowHandle window, kui::App& app) {
    NativeConfirmationQueue& queue = queue_of(app);
    if (queue.showing)
        return;
    // A request whose requester already gave up is dropped unseen: nobody waits for its answer.
    while (!queue.waiting.empty() && queue.waiting.front()->prompt.answer.requester_gone())
        queue.waiting.pop_front();
    if (queue.waiting.empty())
        return;
    std::shared_ptr<PendingPrompt> pending = queue.waiting.front();
    queue.waiting.pop_front();
    // Set before the window is touched, so that the finish below can clear it again if the dialog
    // could not be shown.
    queue.showing = true;
    const auto shown = app.update_window(window, [&](kui::Window& w, kui::App& a) {
        open_form_dialog(
            [pending, window](kui::Window&, kui::App&) {
                return confirmation_form(pending, window);
            },
            w, a);
    });
    // With the window gone and three prompts waiting, each is answered no in its own posted step
    // until the queue is empty.
    if (!shown)
        finish(pending, false, window, app);
}

}  // namespace

void receive_native_confirmation(NativeConfirmationPrompt prompt, kui::WindowHandle main_window,
                                 kui::App& app) {
    // A new prompt joins the back; if a dialog is showing, show_next returns at once and the
    // prompt waits for finish.
    queue_of(app).waiting.push_back(
        std::make_shared<PendingPrompt>(PendingPrompt{std::move(prompt), false}));
    show_next(main_window, app);
}

}  // namespace kelvanor::desk
