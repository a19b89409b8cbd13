#pragma once
// The first layer of every window: the window's content, its stack of modal dialogs and its
// notifications. Application code keeps no handle to a Root; it reaches one through Root::update.

#include "orsolt-ui/notification/notification.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

// A modal dialog as the root draws it; an application builder fills one in at every render.
struct Dialog {
    std::optional<kui::SharedString> title;
    float width_rems = 32;
    std::vector<kui::AnyElement> children;
};

using DialogBuilder = std::function<Dialog(Dialog, kui::Window&, kui::App&)>;

struct DialogEntry {
    kui::WeakFocusHandle restore_focus;  // focused when the dialog opened
    std::shared_ptr<const DialogBuilder> builder;
    std::uint64_t id = 0;
    kui::FocusHandle focus;  // the dialog's own
};

class Root;
using RootUpdate = std::function<void(Root&, kui::Window&, kui::Context<Root>&)>;

class Root {
  public:
    static kui::Entity<Root> make(kui::AnyView content, kui::Window& window, kui::App& app);

    // Runs `update` on the window's Root. A window whose first layer is no Root is a bug and stops
    // the program before `update` runs.
    static void update(kui::Window& window, kui::App& app, const RootUpdate& update);
    static const Root& read(kui::Window& window, kui::App& app);

    // Opens a dialog on top of the stack; it takes focus and gives it back when it closes.
    void open_dialog(DialogBuilder builder, kui::Window& window, kui::Context<Root>& cx);
    void close_dialog(kui::Window& window, kui::Context<Root>& cx);
    void push_notification(Notification notification, kui::Window& window, kui::Context<Root>& cx);

    const std::vector<DialogEntry>& dialogs() const { return dialogs_; }
    const kui::Entity<NotificationList>& notification_list() const { return *notifications_; }

    kui::AnyElement render(kui::Window& window, kui::Context<Root>& cx);

  private:
    kui::AnyView content_;
    std::vector<DialogEntry> dialogs_;
    std::optional<kui::Entity<NotificationList>> notifications_;
    std::uint64_t next_dialog_id_ = 1;
};

// Closes the top dialog of the window's root: the click handler of dialog buttons.
void close_top_dialog(kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
