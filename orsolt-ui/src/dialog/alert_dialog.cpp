/*
 * Builds an alert on top of Dialog. The setters gather title, description and button properties,
 * and into_dialog consumes the alert, turning them into a header row and a footer of buttons on
 * the inner Dialog. Each footer button shares its callbacks by shared_ptr, so the click handler
 * can use them after the alert object is gone.
 */
#include "orsolt-ui/dialog/alert_dialog.hpp"

#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/root/root.hpp"
#include "window_chrome/chrome_button.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

#include <string>

namespace orsolt::ui {

namespace {

// Design pixels over a root size of 14: 8 / 14 is about 0.57 rem, so the gap grows with the root
// font size.
constexpr float header_row_gap_rems = 8.f / 14;
constexpr float header_text_gap_rems = 4.f / 14;

// A footer button: the deciding callback first; when it allows, the dialog closes, then on_close.
kui::Div footer_button(const char* id, kui::SharedString label, design::ButtonVariant variant,
                       std::shared_ptr<const DialogDecision> decide,
                       std::shared_ptr<const DialogCloseCallback> on_close) {
    return chrome_button(
        {.id = id,
         .label = std::move(label),
         .icon = std::nullopt,
         .accessible_label = {},
         .variant = variant,
         .on_click = [decide, on_close](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
             // Both pointers are called without a test, so they must be set. A false result leaves
             // the dialog open and skips on_close.
             if (!(*decide)(kui::ClickEvent{}, w, app))
                 return;
             // Closing comes before on_close, so a dialog opened by that callback is not the one
             // closed here.
             close_top_dialog(w, app);
             (*on_close)(kui::ClickEvent{}, w, app);
         }});
}

kui::SharedString label_or_translation(const std::optional<kui::SharedString>& text,
                                       const char* key) {
    // Only an absent text falls back to the translation; an empty one is used as it is.
    return text ? *text : kui::SharedString(std::string(localized(key)));
}

}  // namespace

AlertDialog AlertDialog::make() {
    AlertDialog alert;
    // Set on the inner dialog as starting values, so a caller can still change them before
    // into_dialog.
    alert.dialog.show_close_value = false;
    alert.dialog.overlay_closable_value = false;
    return alert;
}

AlertDialog&& AlertDialog::title(kui::SharedString text) && {
    title_value = kui::into_any(kui::text(std::move(text)));
    return std::move(*this);
}
AlertDialog&& AlertDialog::description(kui::SharedString text) && {
    description_value = kui::into_any(kui::text(std::move(text)));
    return std::move(*this);
}
AlertDialog&& AlertDialog::button_props(DialogButtonProps props) && {
    button_props_value = std::move(props);
    return std::move(*this);
}
AlertDialog&& AlertDialog::on_ok(DialogDecision handler) && {
    // Changes the stored properties in place, so a later button_props() call replaces this handler
    // along with the rest.
    button_props_value = std::move(button_props_value).on_ok(std::move(handler));
    return std::move(*this);
}

Dialog AlertDialog::into_dialog(kui::Window&, kui::App&) && {
    Dialog d = std::move(dialog);
    // Overwrites button properties set directly on the inner dialog; the alert's own are the ones
    // that count.
    d.button_props_value = button_props_value;
    // With no icon, title or description, a header already set on the dialog is kept.
    if (icon_value || title_value || description_value) {
        auto texts = kui::div();
        // The zero minimum width lets the column shrink below its content's width, so long text
        // can wrap beside the icon.
        texts.flex().flex_col().flex_1().min_w(kui::px(0)).gap(kui::rems(header_text_gap_rems));
        if (title_value)
            texts.child(DialogTitle().child(std::move(*title_value)));
        if (description_value)
            texts.child(DialogDescription().child(std::move(*description_value)));
        auto row = kui::div();
        row.flex().flex_row().items_start().gap(kui::rems(header_row_gap_rems));
        if (icon_value)
            row.child(std::move(*icon_value));
        row.child(std::move(texts));
        d.header_value = kui::into_any(DialogHeader().child(std::move(row)));
    }
    for (auto& c : children)
        d.children.push_back(std::move(c));
    // A footer set by the caller replaces the default buttons entirely, and the button properties
    // then create none here. Otherwise the ok button is added in each case, and cancel before it
    // only when asked for.
    if (!d.footer_value) {
        const DialogButtonProps& p = d.button_props_value;
        DialogFooter footer;
        if (p.show_cancel)
            footer.child(footer_button("cancel",
                                       label_or_translation(p.cancel_text, "Dialog.cancel"),
                                       p.cancel_variant, p.cancel_callback, p.close_callback));
        footer.child(footer_button("ok", label_or_translation(p.ok_text, "Dialog.ok"), p.ok_variant,
                                   p.ok_callback, p.close_callback));
        d.footer_value = kui::into_any(std::move(footer));
    }
    return d;
}

}  // namespace orsolt::ui
