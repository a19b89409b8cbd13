// The dialog's records: their defaults, builder operations and the paddings shared with the sheet.

#include "orsolt-ui/dialog/dialog.hpp"

#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Puts a callable behind a shared pointer to const, so copies of the props share one callable
// instead of copying it. The constructor names F itself, because a type deduced from a bare lambda
// would give a pointer to that lambda and not to the callback type.
template <class F>
std::shared_ptr<const F> share(F f) {
    return std::make_shared<const F>(std::move(f));
}

}  // namespace

// Every callback gets a working default, which is what lets the call_ methods dereference without
// a null test. The defaults for ok and cancel return true, so a dialog without handlers of its own
// closes on either.
DialogButtonProps::DialogButtonProps()
    : ok_callback(share<DialogDecision>(
          [](const kui::ClickEvent&, kui::Window&, kui::App&) { return true; })),
      cancel_callback(share<DialogDecision>(
          [](const kui::ClickEvent&, kui::Window&, kui::App&) { return true; })),
      close_callback(
          share<DialogCloseCallback>([](const kui::ClickEvent&, kui::Window&, kui::App&) {})) {}

// Swaps in a new pointer and leaves the old callable untouched, so props copied earlier keep the
// handler they had.
DialogButtonProps&& DialogButtonProps::on_ok(DialogDecision handler) && {
    ok_callback = share(std::move(handler));
    return std::move(*this);
}
DialogButtonProps&& DialogButtonProps::on_cancel(DialogDecision handler) && {
    cancel_callback = share(std::move(handler));
    return std::move(*this);
}
DialogButtonProps&& DialogButtonProps::on_close(DialogCloseCallback handler) && {
    close_callback = share(std::move(handler));
    return std::move(*this);
}
DialogButtonProps&& DialogButtonProps::ok_label(kui::SharedString text) && {
    ok_text = std::move(text);
    return std::move(*this);
}
DialogButtonProps&& DialogButtonProps::cancel_label(kui::SharedString text) && {
    cancel_text = std::move(text);
    return std::move(*this);
}
DialogButtonProps&& DialogButtonProps::with_cancel(bool show) && {
    show_cancel = show;
    return std::move(*this);
}

// Callers reach this without a click at hand, for example from a key action, so the handler gets a
// default ClickEvent. The result tells the caller whether the dialog may close.
bool DialogButtonProps::call_ok(kui::Window& window, kui::App& app) const {
    return (*ok_callback)(kui::ClickEvent{}, window, app);
}
bool DialogButtonProps::call_cancel(kui::Window& window, kui::App& app) const {
    return (*cancel_callback)(kui::ClickEvent{}, window, app);
}
void DialogButtonProps::call_close(kui::Window& window, kui::App& app) const {
    (*close_callback)(kui::ClickEvent{}, window, app);
}

Dialog Dialog::make() {
    return Dialog();
}

Dialog&& Dialog::title(kui::SharedString text) && {
    title_value = kui::into_any(kui::text(std::move(text)));
    return std::move(*this);
}
Dialog&& Dialog::button_props(DialogButtonProps props) && {
    button_props_value = std::move(props);
    return std::move(*this);
}
// An empty builder is ignored and an earlier one stays in place. A set content_builder therefore
// always holds a callable, and render_open needs to test only the pointer.
Dialog&& Dialog::content(DialogContentBuilder builder) && {
    if (builder)
        content_builder = share(std::move(builder));
    return std::move(*this);
}
Dialog&& Dialog::width(kui::AbsoluteLength width) && {
    width_value = width;
    return std::move(*this);
}
Dialog&& Dialog::max_width(kui::Pixels width) && {
    max_width_value = width;
    return std::move(*this);
}
Dialog&& Dialog::margin_top(kui::Pixels margin) && {
    margin_top_value = margin;
    return std::move(*this);
}
Dialog&& Dialog::show_close(bool show) && {
    show_close_value = show;
    return std::move(*this);
}
Dialog&& Dialog::overlay(bool on) && {
    overlay_value = on;
    return std::move(*this);
}
Dialog&& Dialog::overlay_closable(bool on) && {
    overlay_closable_value = on;
    return std::move(*this);
}
Dialog&& Dialog::keyboard(bool on) && {
    keyboard_value = on;
    return std::move(*this);
}

// layer_index counts from zero: with three dialogs open, the one at index 2 is on top, since 2 + 1
// == 3.
bool Dialog::is_top(kui::Window& window, kui::App& app) const {
    return layer_index + 1 == Root::read(window, app).dialog_count();
}

kui::Edges<kui::Pixels> dialog_paddings(const kui::StyleRefinement& style, kui::Window& window) {
    kui::Pixels rem = window.rem_size();
    kui::Pixels text = window.text_style().font_size_px(rem);
    kui::Pixels base = design::design_geometry("dialog_padding") * rem;
    // Each side is chosen alone: a style that sets only the left padding keeps the design's value
    // on the other three.
    auto side = [&](const std::optional<kui::DefiniteLength>& set) {
        return set ? set->resolve(rem, text) : base;
    };
    // The order is top, right, bottom, left; the values are positional, so a swap would compile
    // unnoticed.
    return {side(style.padding.top), side(style.padding.right), side(style.padding.bottom),
            side(style.padding.left)};
}

}  // namespace orsolt::ui
