// The in-window menu layer of a window root.

#include "orsolt-ui/root/window_overlays.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

// A menu already on show is replaced, not stacked, since there is one slot.
void FallbackMenuOverlay::show(kui::AnyView menu, kui::Context<FallbackMenuOverlay>& cx) {
    menu_ = std::move(menu);
    cx.notify();
}

void FallbackMenuOverlay::hide(kui::Context<FallbackMenuOverlay>& cx) {
    menu_.reset();
    cx.notify();
}

// With no menu the layer is still returned, as an empty box, so the Root can add this overlay as a
// child unconditionally.
kui::AnyElement FallbackMenuOverlay::render(kui::Window&, kui::Context<FallbackMenuOverlay>&) {
    auto layer = kui::div();
    layer.absolute().top(kui::px(0)).left(kui::px(0));
    if (menu_)
        layer.child(*menu_);
    return kui::into_any(std::move(layer));
}

}  // namespace orsolt::ui
