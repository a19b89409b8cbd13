#pragma once
// The two overlays every window root carries above the window's view: the tooltip layer and the
// in-window menu layer. Each shows at most one view at a time; tooltips and menus fill and clear
// them.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

#include <optional>

namespace orsolt::ui {

class TooltipOverlay {
  public:
    void show(kui::AnyView content, kui::Context<TooltipOverlay>& cx);
    void hide(kui::Context<TooltipOverlay>& cx);
    const std::optional<kui::AnyView>& content() const { return content_; }
    kui::AnyElement render(kui::Window& window, kui::Context<TooltipOverlay>& cx);

  private:
    std::optional<kui::AnyView> content_;
};

class FallbackMenuOverlay {
  public:
    void show(kui::AnyView menu, kui::Context<FallbackMenuOverlay>& cx);
    void hide(kui::Context<FallbackMenuOverlay>& cx);
    const std::optional<kui::AnyView>& menu() const { return menu_; }
    kui::AnyElement render(kui::Window& window, kui::Context<FallbackMenuOverlay>& cx);

  private:
    std::optional<kui::AnyView> menu_;
};

// The kit's tooltip: a small floating label with one text.
class Tooltip {
  public:
    explicit Tooltip(kui::SharedString text) : text_(std::move(text)) {}
    const kui::SharedString& text() const { return text_; }
    kui::AnyElement render(kui::Window& window, kui::Context<Tooltip>& cx);

  private:
    kui::SharedString text_;
};

// A view showing `text` as the kit's tooltip, for an element's tooltip builder.
kui::AnyView tooltip_view(kui::SharedString text, kui::App& app);

}  // namespace orsolt::ui
