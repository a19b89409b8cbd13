#include "kelvanor-desk/dialogs/dialog_form.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

// The token control kind a plain button kind is drawn with when disabled.
std::string_view control_kind(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::primary:
        case ButtonKind::primary_alt:
            return "primary";
        case ButtonKind::destructive:
            return "destructive";
        case ButtonKind::icon:
            return "icon";
        case ButtonKind::tertiary:
        case ButtonKind::tertiary_styled:
            return "tertiary";
        default:
            return "secondary";
    }
}

float to_rems(kui::AbsoluteLength length, const kui::Window& window) {
    if (length.unit == kui::AbsoluteLength::Unit::rems)
        return length.value;
    return length.value / window.rem_size();
}

// Closes the top dialog, then runs the dialog's close callback.
void close_dialog_then(const std::shared_ptr<const DialogCloseCallback>& close, kui::Window& window,
                       kui::App& app) {
    orsolt::ui::close_top_dialog(window, app);
    if (close)
        (*close)(window, app);
}

kui::ClickHandler closing_handler(std::shared_ptr<const DialogCallback> callback,
                                  std::shared_ptr<const DialogCloseCallback> close) {
    return [callback = std::move(callback), close = std::move(close)](
               const kui::ClickEvent& event, kui::Window& window, kui::App& app) {
        if ((*callback)(event, window, app))
            close_dialog_then(close, window, app);
    };
}

kui::AnyElement button_row(std::vector<DialogButton> buttons) {
    auto row = kui::div();
    row.flex().flex_row().justify_end().gap(
        kui::rems(design::design_geometry("dialog_action_gap")));
    for (const DialogButton& button : buttons)
        row.child(render_dialog_button(button));
    return kui::into_any(std::move(row));
}

}  // namespace

std::shared_ptr<const DialogCallback> DialogButtonSettings::default_callback() {
    return std::make_shared<const DialogCallback>(
        [](const kui::ClickEvent&, kui::Window&, kui::App&) { return true; });
}

DialogForm& DialogForm::on_confirm(DialogCallback confirm) {
    buttons.confirm = std::make_shared<const DialogCallback>(std::move(confirm));
    return *this;
}

kui::AnyElement render_dialog_button(const DialogButton& button) {
    design::ButtonColors colors;
    if (button.disabled) {
        design::ControlColors c =
            design::design_control_colors(control_kind(button.style), "disabled");
        colors = {c.background, c.border, c.foreground};
    } else {
        colors = design::button_colors({.kind = button.style}, design::ButtonState::normal, false);
    }
    auto element = kui::div()
                       .id(kui::SharedString(button.id))
                       .role(kui::AccessRole::button)
                       .aria_label(kui::SharedString(button.label))
                       .aria_disabled(button.disabled)
                       .flex()
                       .items_center()
                       .px(kui::rems(12.f / design::design_px_per_rem))
                       .py(kui::rems(6.f / design::design_px_per_rem))
                       .rounded(kui::rems(design::design_geometry("radius")))
                       .bg(colors.background)
                       .border_1()
                       .border_color(colors.border)
                       .text_color(colors.foreground)
                       .child(kui::text(kui::SharedString(button.label)));
    if (!button.disabled && button.on_click)
        element.on_click(button.on_click);
    return kui::into_any(std::move(element));
}

orsolt::ui::Dialog apply_dialog_form(DialogForm form, orsolt::ui::Dialog dialog,
                                     kui::Window& window) {
    if (form.title)
        dialog.title = kui::SharedString(*form.title);
    float width = to_rems(form.width, window);
    if (form.max_width_px)
        width = std::min(width, *form.max_width_px / window.rem_size());
    dialog.width_rems = width;

    if (form.close_button) {
        dialog.children.push_back(render_dialog_button(
            {.id = "close",
             .label = "Close",
             .style = form.buttons.second_style,
             .on_click = [close = form.buttons.close](const kui::ClickEvent&, kui::Window& w,
                                                      kui::App& app) {
                 close_dialog_then(close, w, app);
             }}));
    }
    if (form.description)
        dialog.children.push_back(kui::into_any(kui::text(kui::SharedString(*form.description))));
    if (form.content) {
        dialog.children.push_back(kui::into_any(form.content(kui::div())));
    }
    for (kui::AnyElement& child : form.children)
        dialog.children.push_back(std::move(child));

    // A footer of its own replaces the confirm and cancel buttons.
    std::vector<DialogButton> actions;
    if (form.footer.empty() && form.buttons.cancel_label) {
        actions.push_back({.id = "dialog-cancel",
                           .label = *form.buttons.cancel_label,
                           .style = ButtonKind::secondary,
                           .on_click = closing_handler(form.buttons.cancel, form.buttons.close)});
    }
    if (form.footer.empty() && form.buttons.confirm_label) {
        actions.push_back({.id = form.confirm_id.value_or("dialog-confirm"),
                           .label = *form.buttons.confirm_label,
                           .style = form.buttons.confirm_style,
                           .on_click = closing_handler(form.buttons.confirm, form.buttons.close)});
    }
    if (!actions.empty())
        dialog.children.push_back(button_row(std::move(actions)));
    if (!form.footer.empty())
        dialog.children.push_back(button_row(std::move(form.footer)));
    return dialog;
}

void open_form_dialog(DialogFormBuilder build, kui::Window& window, kui::App& app) {
    orsolt::ui::Root::update(
        window, app,
        [build = std::move(build)](orsolt::ui::Root& root, kui::Window& w,
                                   kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [build](orsolt::ui::Dialog dialog, kui::Window& win, kui::App& a) {
                    return apply_dialog_form(build(win, a), std::move(dialog), win);
                },
                w, cx);
        });
}

}  // namespace kelvanor::desk
