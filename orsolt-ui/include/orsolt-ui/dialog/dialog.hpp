#pragma once
// A modal dialog as a view describes it. Views never place dialogs in their own trees: they hand
// the window's Root a builder, and the Root makes a fresh Dialog on every frame, passes it through
// the builder, gives it its place in the stack and its lasting focus handle, and draws it over the
// window. A dialog with a trigger is the exception: placed in a view, it draws the trigger, and a
// press on the trigger opens the dialog through the Root.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog_parts.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace orsolt::ui {

// Decides whether the dialog may close; every call receives an empty click event, never the one
// that caused it.
using DialogDecision = std::function<bool(const kui::ClickEvent&, kui::Window&, kui::App&)>;
using DialogCloseCallback = std::function<void(const kui::ClickEvent&, kui::Window&, kui::App&)>;

// Texts, callbacks and looks of the footer's OK and Cancel buttons. The callbacks also serve the
// overlay, the close button and the keyboard. Copies share the callbacks.
struct DialogButtonProps {
    std::optional<kui::SharedString> ok_text;      // absent: the translation of "Dialog.ok"
    std::optional<kui::SharedString> cancel_text;  // absent: the translation of "Dialog.cancel"
    std::shared_ptr<const DialogDecision> ok_callback;
    std::shared_ptr<const DialogDecision> cancel_callback;
    std::shared_ptr<const DialogCloseCallback> close_callback;
    design::ButtonVariant ok_variant{design::ButtonKind::primary, {}};
    design::ButtonVariant cancel_variant{design::ButtonKind::icon, {}};
    bool show_cancel = false;

    DialogButtonProps();
    DialogButtonProps&& on_ok(DialogDecision handler) &&;
    DialogButtonProps&& on_cancel(DialogDecision handler) &&;
    DialogButtonProps&& on_close(DialogCloseCallback handler) &&;
    DialogButtonProps&& ok_label(kui::SharedString text) &&;
    DialogButtonProps&& cancel_label(kui::SharedString text) &&;
    DialogButtonProps&& with_cancel(bool show) &&;

    // Calls with the empty click event the callbacks are promised.
    bool call_ok(kui::Window& window, kui::App& app) const;
    bool call_cancel(kui::Window& window, kui::App& app) const;
    void call_close(kui::Window& window, kui::App& app) const;
};

class Dialog;
using DialogContentBuilder = std::function<DialogContent(DialogContent, kui::Window&, kui::App&)>;

// The accessibility role the dialog panel reports.
inline constexpr kui::AccessRole dialog_role = kui::AccessRole::dialog;

// Fields whose names a builder operation also takes carry the suffix `_value`.
class Dialog : public kui::Styled<Dialog> {
  public:
    kui::StyleRefinement style_value;
    std::vector<kui::AnyElement> children;
    kui::AbsoluteLength width_value = kui::rems(32);
    std::optional<kui::Pixels> max_width_value;
    std::optional<kui::Pixels> margin_top_value;
    bool show_close_value = true;
    bool overlay_value = true;
    bool overlay_closable_value = true;
    bool overlay_visible = false;  // set by the Root on one dialog of its stack
    bool keyboard_value = true;
    kui::FocusHandle focus_handle;
    DialogButtonProps button_props_value;
    std::optional<kui::AnyElement> trigger_value;
    std::optional<kui::AnyElement> title_value;
    std::optional<kui::AnyElement> header_value;
    std::optional<kui::AnyElement> footer_value;
    std::shared_ptr<const DialogContentBuilder> content_builder;
    std::size_t layer_index = 0;  // place in the Root's stack, 0 the oldest; set by the Root
    kui::AccessRole role = dialog_role;

    // The defaults: 32 rem wide, close button, a closable overlay, keyboard handling on.
    static Dialog make();

    kui::StyleRefinement& style() { return style_value; }
    template <class C>
    Dialog&& child(C&& c) {
        children.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    Dialog&& title(kui::SharedString text) &&;
    Dialog&& button_props(DialogButtonProps props) &&;
    // An empty builder leaves an earlier one in place.
    Dialog&& content(DialogContentBuilder builder) &&;
    Dialog&& width(kui::AbsoluteLength width) &&;
    Dialog&& max_width(kui::Pixels width) &&;
    Dialog&& margin_top(kui::Pixels margin) &&;
    Dialog&& show_close(bool show) &&;
    Dialog&& overlay(bool on) &&;
    Dialog&& overlay_closable(bool on) &&;
    Dialog&& keyboard(bool on) &&;
    template <class C>
    Dialog&& trigger(C&& element) && {
        trigger_value = kui::into_any(std::forward<C>(element));
        return std::move(*this);
    }
    template <class C>
    Dialog&& header(C&& element) && {
        header_value = kui::into_any(std::forward<C>(element));
        return std::move(*this);
    }
    template <class C>
    Dialog&& footer(C&& element) && {
        footer_value = kui::into_any(std::forward<C>(element));
        return std::move(*this);
    }

    // Whether this dialog is the top of the window's stack.
    bool is_top(kui::Window& window, kui::App& app) const;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    kui::AnyElement render_trigger(kui::Window& window, kui::App& app) &&;
    kui::AnyElement render_open(kui::Window& window, kui::App& app) &&;
};

// The paddings of a dialog (and of the sheet), in pixels: each side "dialog_padding" unless the
// style sets that side (rems times the rem size, a fraction times the window's text size).
kui::Edges<kui::Pixels> dialog_paddings(const kui::StyleRefinement& style, kui::Window& window);

}  // namespace orsolt::ui
