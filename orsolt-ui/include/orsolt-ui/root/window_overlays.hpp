#pragma once
// The two overlays every window root carries above the window's view: the tooltip layer and the
// in-window menu layer. Each shows at most one view at a time; tooltips and menus fill and clear
// them.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/view.hpp"

#include <optional>
#include <span>

namespace orsolt::ui {

// The shift that places a tooltip's content next to the element it belongs to (`anchor`): above
// it when there is room, else below, centred on it, and kept 4 px (at 14 px per rem) inside the
// window and its client inset. `own` is the layer's own box, `children` its children's boxes; the
// shift is rounded to whole pixels and zero without children.
kui::Point place_tooltip(const kui::Bounds& anchor, const kui::Bounds& own,
                         std::span<const kui::Bounds> children, kui::Size viewport,
                         kui::Pixels rem_size, kui::Pixels client_inset);

class TooltipOverlay {
  public:
    // Shows `content` for the element whose window bounds are `anchor`.
    void show(kui::AnyView content, kui::Bounds anchor, kui::Context<TooltipOverlay>& cx);
    void hide(kui::Context<TooltipOverlay>& cx);
    const std::optional<kui::AnyView>& content() const { return content_; }
    kui::AnyElement render(kui::Window& window, kui::Context<TooltipOverlay>& cx);

  private:
    std::optional<kui::AnyView> content_;
    kui::Bounds anchor_;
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
