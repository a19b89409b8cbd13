#pragma once
// What the program's dialogs ask of the kit's modal dialog: title, size, body, footer buttons,
// confirm/cancel/close callbacks and the behaviour switches. A dialog builder fills a DialogForm
// (so that what it decides can be read back and checked), and apply_dialog_form hands it to the
// kit's Dialog record, which the window's Root draws.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog.hpp"
#include "orsolt-ui/dialog/dialog_parts.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/length.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

using orsolt::ui::design::ButtonKind;

// Returns true when the dialog is to close.
using DialogCallback = std::function<bool(const kui::ClickEvent&, kui::Window&, kui::App&)>;
using DialogCloseCallback = std::function<void(kui::Window&, kui::App&)>;

struct DialogButtonSettings {
    std::optional<std::string> confirm_label;
    std::optional<std::string> cancel_label;
    // The defaults do nothing and close the dialog.
    std::shared_ptr<const DialogCallback> confirm = default_callback();
    std::shared_ptr<const DialogCallback> cancel = default_callback();
    std::shared_ptr<const DialogCloseCallback> close =
        std::make_shared<DialogCloseCallback>([](kui::Window&, kui::App&) {});
    ButtonKind confirm_style = ButtonKind::primary;
    ButtonKind second_style = ButtonKind::icon;

    static std::shared_ptr<const DialogCallback> default_callback();
};

// One button of a dialog's footer.
struct DialogButton {
    std::string id;
    std::string label;
    ButtonKind style = ButtonKind::secondary;
    bool disabled = false;
    kui::ClickHandler on_click;
    // Set by the button's owner (a request in flight, for example).
    bool state_flag = false;
    std::optional<std::string> tooltip = std::nullopt;
    // An embedded icon ("icons/<name>.svg") drawn before the label.
    std::optional<std::string> icon = std::nullopt;
    // A small pill after the label (a count or a size).
    std::optional<std::string> badge = std::nullopt;
};

struct DialogForm {
    std::optional<std::string> title;
    std::optional<std::string> description;
    // The element id of the dialog's confirm control, when the dialog names one.
    std::optional<std::string> confirm_id;
    // The same for its cancel control.
    std::optional<std::string> cancel_id;
    kui::AbsoluteLength width = kui::rems(32);
    std::optional<float> max_width_px;
    std::optional<float> top_margin_px;  // absent: a tenth of the window height
    std::optional<kui::AbsoluteLength> height;
    bool clip_overflow = false;
    bool close_button = true;
    bool backdrop = true;
    bool close_on_backdrop_click = true;
    bool keyboard = true;  // handles the kit's confirm and cancel actions
    bool flush = false;    // no padding: the content reaches the panel's edges
    // The footer's buttons in a container of no styling of its own, in place of the kit's
    // footer row (packed to the right, with gaps).
    bool plain_footer = false;
    std::vector<kui::AnyElement> children;
    std::vector<DialogButton> footer;
    // Receives the kit's content container at every draw and returns it filled; the kit draws
    // it between the title and the footer, the description (if any) first.
    orsolt::ui::DialogContentBuilder content;
    DialogButtonSettings buttons;

    // Stores `confirm` as the confirm callback, replacing the one held before.
    DialogForm& on_confirm(DialogCallback confirm);
};

// The kit's button as the dialogs draw it: its control kind's colours, an accessible button with
// the label, and a click handler that a disabled button never runs.
kui::AnyElement render_dialog_button(const DialogButton& button);

// Moves the form into the kit's dialog record for this window.
orsolt::ui::Dialog apply_dialog_form(DialogForm form, orsolt::ui::Dialog dialog,
                                     kui::Window& window);

// Opens a dialog whose form `build` makes at every render.
using DialogFormBuilder = std::function<DialogForm(kui::Window&, kui::App&)>;
void open_form_dialog(DialogFormBuilder build, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
