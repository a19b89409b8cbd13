#pragma once
// A ready-made confirmation: an icon, a title and a description in the header, the caller's
// children, and a footer with Cancel (when asked for) and OK. It turns itself into the Dialog a
// builder hands back to the Root.

#include "orsolt-ui/dialog/dialog.hpp"

#include <optional>
#include <vector>

namespace orsolt::ui {

class AlertDialog {
  public:
    Dialog dialog;
    std::vector<kui::AnyElement> children;
    DialogButtonProps button_props_value;
    std::optional<kui::AnyElement> icon_value;
    std::optional<kui::AnyElement> title_value;
    std::optional<kui::AnyElement> description_value;

    // No close button and an overlay that does not close the dialog.
    static AlertDialog make();

    template <class C>
    AlertDialog&& icon(C&& element) && {
        icon_value = kui::into_any(std::forward<C>(element));
        return std::move(*this);
    }
    AlertDialog&& title(kui::SharedString text) &&;
    AlertDialog&& description(kui::SharedString text) &&;
    template <class C>
    AlertDialog&& child(C&& c) && {
        children.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    AlertDialog&& button_props(DialogButtonProps props) &&;
    AlertDialog&& on_ok(DialogDecision handler) &&;

    Dialog into_dialog(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
