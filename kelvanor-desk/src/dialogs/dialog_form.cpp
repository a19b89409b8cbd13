#include "kelvanor-desk/dialogs/dialog_form.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog_parts.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

constexpr float icon_label_gap_px = 6;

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

// The kit's dialog footer: the buttons packed to the right, in the order given; or, for a plain
// footer, the buttons alone in a container of no styling of its own.
kui::AnyElement button_row(std::vector<DialogButton> buttons, bool plain) {
    const auto filled = [&buttons](auto row) {
        for (const DialogButton& button : buttons)
            row.child(render_dialog_button(button));
        return kui::into_any(std::move(row));
    };
    return plain ? filled(kui::div()) : filled(orsolt::ui::DialogFooter());
}

// The title line, named for assistive technology by its text.
kui::AnyElement title_element(const std::string& title) {
    return kui::into_any(kui::div()
                             .role(kui::AccessRole::label)
                             .aria_label(kui::SharedString(title))
                             .child(kui::text(kui::SharedString(title))));
}

kui::AnyElement description_element(const std::string& description) {
    return kui::into_any(
        orsolt::ui::DialogDescription().child(kui::text(kui::SharedString(description))));
}

// The cancel and confirm buttons a form without a footer of its own gets.
std::vector<DialogButton> default_actions(const DialogForm& form) {
    std::vector<DialogButton> actions;
    if (form.buttons.cancel_label) {
        actions.push_back({.id = form.cancel_id.value_or("dialog-cancel"),
                           .label = *form.buttons.cancel_label,
                           .style = ButtonKind::secondary,
                           .on_click = closing_handler(form.buttons.cancel, form.buttons.close)});
    }
    if (form.buttons.confirm_label) {
        actions.push_back({.id = form.confirm_id.value_or("dialog-confirm"),
                           .label = *form.buttons.confirm_label,
                           .style = form.buttons.confirm_style,
                           .on_click = closing_handler(form.buttons.confirm, form.buttons.close)});
    }
    return actions;
}

// The kit's button props for the form: its labels and looks, and the callbacks the kit's close
// button, overlay and keys run (the same ones the footer's buttons run).
orsolt::ui::DialogButtonProps button_props(const DialogButtonSettings& buttons) {
    auto props =
        orsolt::ui::DialogButtonProps()
            .on_ok([confirm = buttons.confirm](const kui::ClickEvent& e, kui::Window& w,
                                               kui::App& a) { return (*confirm)(e, w, a); })
            .on_cancel([cancel = buttons.cancel](const kui::ClickEvent& e, kui::Window& w,
                                                 kui::App& a) { return (*cancel)(e, w, a); })
            .on_close([close = buttons.close](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                (*close)(w, a);
            })
            .with_cancel(buttons.cancel_label.has_value());
    if (buttons.confirm_label)
        props.ok_text = kui::SharedString(*buttons.confirm_label);
    if (buttons.cancel_label)
        props.cancel_text = kui::SharedString(*buttons.cancel_label);
    props.ok_variant = {buttons.confirm_style, {}};
    props.cancel_variant = {buttons.second_style, {}};
    return props;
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
                       .text_color(colors.foreground);
    if (button.icon) {
        element.gap(kui::px(icon_label_gap_px))
            .child(orsolt::ui::Icon(kui::SharedString(*button.icon)));
    }
    element.child(kui::text(kui::SharedString(button.label)));
    if (button.badge) {
        element.gap(kui::px(icon_label_gap_px))
            .child(kui::div()
                       .role(kui::AccessRole::label)
                       .aria_label(kui::SharedString(*button.badge))
                       .px(kui::px(4))
                       .py(kui::px(1))
                       .rounded(kui::rems(design::design_geometry("radius")))
                       .border_1()
                       .border_color(colors.border)
                       .child(kui::text(kui::SharedString(*button.badge))));
    }
    if (button.tooltip)
        element.tooltip(orsolt::ui::text_tooltip(kui::SharedString(*button.tooltip)));
    if (!button.disabled && button.on_click)
        element.on_click(button.on_click);
    return kui::into_any(std::move(element));
}

orsolt::ui::Dialog apply_dialog_form(DialogForm form, orsolt::ui::Dialog dialog,
                                     kui::Window& window) {
    if (form.title)
        dialog.title_value = title_element(*form.title);
    // The panel is centred by its width, so a narrower maximum narrows the width itself.
    float width = to_rems(form.width, window);
    if (form.max_width_px) {
        width = std::min(width, *form.max_width_px / window.rem_size());
        dialog.max_width_value = *form.max_width_px;
    }
    dialog.width_value = kui::rems(width);
    if (form.top_margin_px)
        dialog.margin_top_value = *form.top_margin_px;
    if (form.height)
        dialog.h(*form.height);
    if (form.clip_overflow)
        dialog.overflow_hidden();
    if (form.flush)
        dialog.p(kui::px(0));
    dialog.show_close_value = form.close_button;
    dialog.overlay_value = form.backdrop;
    dialog.overlay_closable_value = form.close_on_backdrop_click;
    dialog.keyboard_value = form.keyboard;
    dialog.button_props_value = button_props(form.buttons);

    if (form.content) {
        (void)std::move(dialog).content(
            [content = std::move(form.content), description = std::move(form.description)](
                orsolt::ui::DialogContent container, kui::Window& w, kui::App& a) {
                if (description)
                    container.child(description_element(*description));
                return content(std::move(container), w, a);
            });
    } else if (form.description) {
        dialog.children.push_back(description_element(*form.description));
    }
    for (kui::AnyElement& child : form.children)
        dialog.children.push_back(std::move(child));

    // A footer of its own replaces the confirm and cancel buttons.
    std::vector<DialogButton> actions =
        form.footer.empty() ? default_actions(form) : std::move(form.footer);
    if (!actions.empty())
        dialog.footer_value = button_row(std::move(actions), form.plain_footer);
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
