#pragma once
// The first layer of every window. A Root wraps the window's own view and owns everything that
// floats above it: the stack of modal dialogs, at most one sheet, the notifications, the tooltip
// and in-window menu overlays, and the focus to hand back when a dialog or sheet closes. It also
// sets the window-wide text and colour defaults and keeps Tab inside focus traps.
//
// The Root draws the view and the two overlays itself. The sheet, the dialogs and the
// notifications are drawn by three static layer builders that the window's view appends as its
// last children, in the order sheet, dialogs, notifications; a window whose view appends no layer
// never shows it. Application code keeps no handle to a Root; it reaches one through Root::read
// and Root::update.

#include "orsolt-ui/dialog/dialog.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/modal_state.hpp"
#include "orsolt-ui/root/window_overlays.hpp"
#include "orsolt-ui/sheet/sheet.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/view.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

using DialogBuilder = std::function<Dialog(Dialog, kui::Window&, kui::App&)>;
using SheetBuilder = std::function<Sheet(Sheet, kui::Window&, kui::App&)>;

// One entry of the dialog stack: the lasting state behind a dialog rebuilt every frame.
struct ActiveDialog {
    kui::WeakFocusHandle saved_focus;  // focus to restore on close
    std::shared_ptr<const DialogBuilder> builder;
    std::uint64_t id = 0;  // process-wide, from 1, never reused
    kui::FocusHandle focus_handle;
};

struct ActiveSheet {
    kui::WeakFocusHandle saved_focus;
    std::shared_ptr<const SheetBuilder> builder;
    kui::FocusHandle focus_handle;
    SheetPlacement placement = SheetPlacement::Right;
};

// A confirmed dialog hands focus back this long after it closed, unless another dialog opened.
inline constexpr std::chrono::milliseconds deferred_focus_delay{250};

class Root;
using RootUpdate = std::function<void(Root&, kui::Window&, kui::Context<Root>&)>;

class Root {
  public:
    // Wraps `view` with an empty dialog stack, no sheet and the window's notification list and
    // overlays. The caller makes the entity the window's root view.
    static kui::Entity<Root> make(kui::AnyView view, kui::Window& window, kui::App& app);

    // Runs `update` on the window's Root. A window whose first layer is no Root is a bug and stops
    // the program before `update` runs.
    static void update(kui::Window& window, kui::App& app, const RootUpdate& update);
    static const Root& read(kui::Window& window, kui::App& app);

    // ---- dialogs ----
    // Pushes a dialog and moves focus into it; it saves the focus to give back on close.
    void open_dialog(DialogBuilder builder, kui::Window& window, kui::Context<Root>& cx);
    // Pops the top dialog and gives its saved focus back at once.
    void close_dialog(kui::Window& window, kui::Context<Root>& cx);
    // Pops the top dialog; its saved focus comes back after 250 ms unless a dialog opened since,
    // which then takes that focus as its own saved focus.
    void close_dialog_deferred(kui::Window& window, kui::Context<Root>& cx);
    // Empties the stack and gives back the bottom dialog's saved focus.
    void close_all_dialogs(kui::Window& window, kui::Context<Root>& cx);

    // A popup that held the focus when a dialog or the sheet opened closes after it: wherever
    // that focus was saved to come back, the focus the popup gives back is saved instead, so a
    // closing dialog never returns the keys to an element that is gone. Nothing happens in a
    // window whose first layer is no Root.
    static void hand_on_saved_focus(kui::Window& window, kui::App& app, kui::FocusId from,
                                    const kui::WeakFocusHandle& to);

    // ---- the sheet ----
    // Fills the sheet slot (replacing an open sheet, whose saved focus is kept) and focuses it.
    void open_sheet(SheetBuilder builder, SheetPlacement placement, kui::Window& window,
                    kui::Context<Root>& cx);
    void close_sheet(kui::Window& window, kui::Context<Root>& cx);

    // ---- notifications ----
    void push_notification(Notification notification, kui::Window& window, kui::Context<Root>& cx);
    void clear_notifications(kui::Window& window, kui::Context<Root>& cx);

    // ---- text entry (the text input that draws itself focused) ----
    void set_focused_input(kui::EntityId input, std::shared_ptr<void> keep_alive,
                           kui::Context<Root>& cx);
    void clear_focused_input(kui::EntityId input);
    bool is_focused_input(kui::EntityId input) const { return focused_input_ == input; }

    // ---- what other components read ----
    const std::vector<ActiveDialog>& dialogs() const { return dialogs_; }
    std::size_t dialog_count() const { return dialogs_.size(); }
    std::optional<std::uint64_t> top_dialog_id() const;
    bool sheet_open() const { return sheet_.has_value(); }
    const std::optional<ActiveSheet>& sheet() const { return sheet_; }
    const std::optional<kui::DefiniteLength>& sheet_size() const { return sheet_size_; }
    // Where the open sheet's panel was drawn on the last frame, for the notifications to keep
    // clear of it; the panel reports it while it is drawn, and a move draws the window again.
    const std::optional<kui::Bounds>& sheet_bounds() const { return sheet_bounds_; }
    static void note_sheet_bounds(kui::Bounds bounds, kui::Window& window, kui::App& app);
    const kui::WeakFocusHandle* pending_focus() const {
        return pending_focus_ ? &*pending_focus_ : nullptr;
    }
    const kui::Entity<NotificationList>& notification_list() const { return *notification_list_; }
    const kui::Entity<FallbackMenuOverlay>& fallback_menu_overlay() const {
        return *fallback_menu_overlay_;
    }
    kui::StyleRefinement& style() { return style_; }

    // ---- layers, built by the window's view as its last children ----
    // The stack's dialogs for this frame, bottom first, each built afresh from its builder with
    // its place, its focus handle and (on the top-most one with an overlay) the overlay colour.
    static std::vector<Dialog> build_dialogs(kui::Window& window, kui::App& app);
    static std::optional<kui::AnyElement> render_sheet_layer(kui::Window& window, kui::App& app);
    static std::optional<kui::AnyElement> render_dialog_layer(kui::Window& window, kui::App& app);
    static std::optional<kui::AnyElement> render_notification_layer(kui::Window& window,
                                                                    kui::App& app);
    // Appends the three layers above, sheet, dialogs, notifications, to a window's view as its
    // last children: what every window's view does at the end of its render.
    static void append_layers(kui::Div& view, kui::Window& window, kui::App& app);
    static std::optional<kui::Entity<TooltipOverlay>> tooltip_overlay(kui::Window& window,
                                                                      kui::App& app);

    // The gallery's example dialog.
    static void open_example_dialog(kui::Window& window, kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<Root>& cx);

  private:
    std::optional<kui::FocusHandle> pop_top_dialog();
    void report_modal_state(kui::Window& window, kui::App& app) const;
    static void move_tab_focus(bool forward, kui::Window& window, kui::App& app);

    kui::StyleRefinement style_;
    kui::AnyView view_;
    std::vector<ActiveDialog> dialogs_;
    std::optional<ActiveSheet> sheet_;
    std::optional<kui::DefiniteLength> sheet_size_;
    std::optional<kui::Bounds> sheet_bounds_;
    std::optional<kui::Entity<NotificationList>> notification_list_;
    std::optional<kui::Entity<TooltipOverlay>> tooltip_overlay_;
    std::optional<kui::Entity<FallbackMenuOverlay>> fallback_menu_overlay_;
    std::optional<kui::EntityId> focused_input_;
    std::shared_ptr<void> focused_input_keep_;
    std::optional<kui::WeakFocusHandle> pending_focus_;

    friend struct RootSheetSize;
};

// Click handlers of the kit's buttons: each finds the window's Root and closes what it names.
void close_top_dialog(kui::Window& window, kui::App& app);
void close_top_dialog_deferred(kui::Window& window, kui::App& app);
void close_window_sheet(kui::Window& window, kui::App& app);

// The gallery's example dialog: the dialog the Root hands over, titled "Example dialog", with one
// line of text.
Dialog gallery_example_dialog(Dialog dialog);

}  // namespace orsolt::ui
