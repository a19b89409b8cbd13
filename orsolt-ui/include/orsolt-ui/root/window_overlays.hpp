#pragma once
// The two overlays every window root carries above the window's view: the tooltip layer
// (tooltip/tooltip_overlay.hpp) and the in-window menu layer, which shows at most one menu at a
// time.

#include "orsolt-ui/tooltip/tooltip.hpp"
#include "orsolt-ui/tooltip/tooltip_overlay.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/view.hpp"

#include <optional>
#include <span>

namespace orsolt::ui {

class FallbackMenuOverlay {
  public:
    void show(kui::AnyView menu, kui::Context<FallbackMenuOverlay>& cx);
    void hide(kui::Context<FallbackMenuOverlay>& cx);
    const std::optional<kui::AnyView>& menu() const { return menu_; }
    kui::AnyElement render(kui::Window& window, kui::Context<FallbackMenuOverlay>& cx);

  private:
    std::optional<kui::AnyView> menu_;
};

}  // namespace orsolt::ui
