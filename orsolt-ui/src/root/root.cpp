// The window root's lasting state: the dialog stack with the focus each dialog gives back, the
// sheet slot, the notifications and what it reports to the application after every change.

#include "orsolt-ui/root/root.hpp"

#include "ui-framework/fatal.hpp"
#include "ui-framework/window.hpp"

#include <atomic>

namespace orsolt::ui {

namespace {

constexpr const char* not_a_root = "BUG: window first layer should be a orsolt_ui::Root.";
constexpr const char* no_root_view = "The window root view should be of type `ui::Root`.";

// Shared by every window of the process: ids start at 1 and are never reused.
std::atomic<std::uint64_t> next_dialog_id{1};

// Ends the program with the caller's message if the window's root view is not a Root, so callers
// can use the result without a check.
kui::Entity<Root> root_of(kui::Window& window, const char* message) {
    auto root = window.root().downcast<Root>();
    if (!root)
        kui::fatal(message);
    return *root;
}

// An empty result means there is no focus to give back, and callers then leave the focus where it
// is.
std::optional<kui::FocusHandle> live(const kui::WeakFocusHandle& weak) {
    return weak.upgrade();
}

}  // namespace

// The overlays and the notification list are entities of their own, created together with the
// Root, so methods such as push_notification can use them without a check.
kui::Entity<Root> Root::make(kui::AnyView view, kui::Window&, kui::App& app) {
    return app.new_entity<Root>([&](kui::Context<Root>& cx) {
        Root root;
        root.view_ = std::move(view);
        root.notification_list_ = cx.app().new_entity_with(NotificationList{});
        root.tooltip_overlay_ = cx.app().new_entity_with(TooltipOverlay{});
        root.fallback_menu_overlay_ = cx.app().new_entity_with(FallbackMenuOverlay{});
        return root;
    });
}

// The callback gets the Root's own context, so changes made in it can notify. The free functions
// at the end of the file all go through here.
void Root::update(kui::Window& window, kui::App& app, const RootUpdate& update) {
    kui::Entity<Root> root = root_of(window, not_a_root);
    app.update(root, [&](Root& self, kui::Context<Root>& cx) { update(self, window, cx); });
}

const Root& Root::read(kui::Window& window, kui::App& app) {
    if (window.root().empty())
        kui::fatal(no_root_view);
    return app.read(root_of(window, no_root_view));
}

std::optional<std::uint64_t> Root::top_dialog_id() const {
    if (dialogs_.empty())
        return std::nullopt;
    return dialogs_.back().id;
}

// Callers change the stack or the sheet first and report afterwards, so the observer sees the new
// state. Without an observer or a callback nothing happens.
void Root::report_modal_state(kui::Window& window, kui::App& app) const {
    const auto* observer = app.try_global<ModalStateObserver>();
    if (!observer || !observer->callback)
        return;
    auto callback = observer->callback;  // alive even if the observer is replaced meanwhile
    (*callback)(window.handle(), ModalState{top_dialog_id(), dialogs_.size(), sheet_.has_value()},
                app);
}

void Root::open_dialog(DialogBuilder builder, kui::Window& window, kui::Context<Root>& cx) {
    // The focus has to be read before the new dialog takes it below, or the dialog would save its
    // own handle.
    kui::WeakFocusHandle focused_now;
    if (auto focused = window.focused())
        focused_now = focused->downgrade();
    ActiveDialog entry;
    // A confirmed dialog that is still to give focus back hands that focus on instead.
    entry.saved_focus = pending_focus_ ? *pending_focus_ : focused_now;
    // The timer of the deferred close still fires, but it finds one dialog more than it counted
    // and leaves the focus with the new one.
    pending_focus_.reset();
    window.focus(entry.focus_handle);
    entry.builder = std::make_shared<const DialogBuilder>(std::move(builder));
    // fetch_add returns the value before the increment, so the first dialog gets id 1.
    entry.id = next_dialog_id.fetch_add(1);
    dialogs_.push_back(std::move(entry));
    report_modal_state(window, cx.app());
    cx.notify();
}

// Returns nothing both for an empty stack and for a saved focus that no longer exists. The noted
// input is dropped in either case. Moving the focus, reporting and notifying are left to the
// caller.
std::optional<kui::FocusHandle> Root::pop_top_dialog() {
    focused_input_.reset();
    focused_input_keep_.reset();
    if (dialogs_.empty())
        return std::nullopt;
    ActiveDialog top = std::move(dialogs_.back());
    dialogs_.pop_back();
    return live(top.saved_focus);
}

void Root::close_dialog(kui::Window& window, kui::Context<Root>& cx) {
    if (auto restore = pop_top_dialog())
        window.focus(*restore);
    report_modal_state(window, cx.app());
    cx.notify();
}

// Removes the dialog at once but gives the focus back only after a delay. Until then
// pending_focus_ holds the handle, so a dialog opened in between can save it as its own.
void Root::close_dialog_deferred(kui::Window& window, kui::Context<Root>& cx) {
    std::optional<kui::FocusHandle> restore = pop_top_dialog();
    if (restore) {
        // Counted after the pop: closing the upper of two dialogs stores 1, and the focus returns
        // only if the stack still holds 1 when the timer fires.
        std::size_t remaining = dialogs_.size();
        pending_focus_ = restore->downgrade();
        // The delayed task holds the Root weakly and the window by handle, so it keeps neither of
        // them alive.
        kui::WeakEntity<Root> weak = cx.weak_entity();
        kui::WindowHandle handle = window.handle();
        kui::App* app = &cx.app();
        // Detached: a window that closes meanwhile is simply not found.
        app->foreground().post_after(
            deferred_focus_delay, [app, weak, handle, focus = *restore, remaining] {
                (void)app->update_window(handle, [&](kui::Window& w, kui::App& a) {
                    (void)a.update(weak, [&](Root& root, kui::Context<Root>&) {
                        if (root.dialogs_.size() == remaining)
                            w.focus(focus);
                        root.pending_focus_.reset();
                    });
                });
            });
    }
    report_modal_state(window, cx.app());
    cx.notify();
}

void Root::close_all_dialogs(kui::Window& window, kui::Context<Root>& cx) {
    focused_input_.reset();
    focused_input_keep_.reset();
    kui::WeakFocusHandle bottom;
    // The bottom dialog saved the focus from before the whole stack; those above it may have saved
    // one inside a dialog that is closing too. It must be read before the stack is cleared.
    if (!dialogs_.empty())
        bottom = dialogs_.front().saved_focus;
    dialogs_.clear();
    report_modal_state(window, cx.app());
    if (auto restore = live(bottom))
        window.focus(*restore);
    cx.notify();
}

// Swaps one saved focus for another wherever the Root still holds it. If a dialog saved the focus
// of a popup that then closes, the dialog would otherwise have nothing left to give back. A window
// whose root is not a Root is skipped, not fatal.
void Root::hand_on_saved_focus(kui::Window& window, kui::App& app, kui::FocusId from,
                               const kui::WeakFocusHandle& to) {
    const auto root = window.root().downcast<Root>();
    if (!root)
        return;
    // After the current update: the popup may close from inside the Root's own update.
    app.defer([weak = root->downgrade(), from, to](kui::App& cx) {
        (void)cx.update(weak, [&](Root& self, kui::Context<Root>&) {
            auto replace = [&](kui::WeakFocusHandle& saved) {
                // Compares ids, so a handle that saved some other focus stays as it is.
                if (saved.id() == from)
                    saved = to;
            };
            for (ActiveDialog& dialog : self.dialogs_)
                replace(dialog.saved_focus);
            if (self.sheet_)
                replace(self.sheet_->saved_focus);
            if (self.pending_focus_)
                replace(*self.pending_focus_);
        });
    });
}

// There is one sheet slot, so opening a second sheet replaces the first. The saved focus is taken
// before the new sheet gets the focus.
void Root::open_sheet(SheetBuilder builder, SheetPlacement placement, kui::Window& window,
                      kui::Context<Root>& cx) {
    ActiveSheet sheet;
    // A sheet that replaces another gives back the focus from before the first one.
    if (sheet_)
        sheet.saved_focus = sheet_->saved_focus;
    else if (auto focused = window.focused())
        sheet.saved_focus = focused->downgrade();
    sheet.builder = std::make_shared<const SheetBuilder>(std::move(builder));
    sheet.placement = placement;
    window.focus(sheet.focus_handle);
    sheet_ = std::move(sheet);
    report_modal_state(window, cx.app());
    cx.notify();
}

void Root::close_sheet(kui::Window& window, kui::Context<Root>& cx) {
    focused_input_.reset();
    focused_input_keep_.reset();
    if (sheet_)
        if (auto restore = live(sheet_->saved_focus))
            window.focus(*restore);
    // Emptied only after the saved focus has been read from it, and before the report, which then
    // says that no sheet is open.
    sheet_.reset();
    report_modal_state(window, cx.app());
    cx.notify();
}

void Root::push_notification(Notification notification, kui::Window& window,
                             kui::Context<Root>& cx) {
    NotificationList::push(*notification_list_, std::move(notification), window, cx.app());
    cx.notify();
}

void Root::clear_notifications(kui::Window& window, kui::Context<Root>& cx) {
    // Each card leaves as a dismissed one does, with its slide-out and its dismiss callback.
    NotificationList::clear(*notification_list_, window, cx.app());
    cx.notify();
}

void Root::set_focused_input(kui::EntityId input, std::shared_ptr<void> keep_alive,
                             kui::Context<Root>& cx) {
    // Setting the same input again changes nothing: the earlier keep_alive stays and no render is
    // requested.
    if (focused_input_ == input)
        return;
    focused_input_ = input;
    focused_input_keep_ = std::move(keep_alive);
    cx.notify();
}

void Root::clear_focused_input(kui::EntityId input) {
    // Only the input that is still noted may clear the entry. If B was set before A reports its
    // loss of focus, A's late call leaves B in place.
    if (focused_input_ != input)
        return;
    focused_input_.reset();
    focused_input_keep_.reset();
}

// This and the two functions below serve callers that have only a window and an app; each ends the
// program if the window's root is not a Root.
void close_top_dialog(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.close_dialog(w, cx);
    });
}

void close_top_dialog_deferred(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.close_dialog_deferred(w, cx);
    });
}

void close_window_sheet(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.close_sheet(w, cx);
    });
}

}  // namespace orsolt::ui
