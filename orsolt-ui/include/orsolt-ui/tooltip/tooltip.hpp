#pragma once
// The kit's tooltip view: a line of text (or an element a caller builds on every render) and, when
// the tooltip names an action, the key binding of that action at its right. A new view is made
// each time a tooltip is drawn; it holds nothing between renders.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/view.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orsolt::ui {

using TooltipContentBuilder = std::function<kui::AnyElement(kui::Window&, kui::App&)>;

class Tooltip {
  public:
    explicit Tooltip(kui::SharedString text) : text_(std::move(text)) {}
    // A tooltip whose content `builder` makes on every render.
    static Tooltip element(TooltipContentBuilder builder);

    // The action whose key binding the tooltip shows, looked up in `key_context` when given.
    Tooltip action(std::string action_name, std::optional<std::string> key_context) &&;
    // Applied last, over the kit's tooltip style.
    Tooltip style(kui::StyleRefinement refinement) &&;

    kui::AnyView build(kui::Window& window, kui::App& app) &&;
    static kui::AnyView text(kui::SharedString text, kui::Window& window, kui::App& app);

    const kui::SharedString& text() const { return text_; }
    kui::AnyElement render(kui::Window& window, kui::Context<Tooltip>& cx);

  private:
    Tooltip() = default;
    kui::SharedString text_;
    std::shared_ptr<const TooltipContentBuilder> builder_;
    std::optional<std::string> action_;
    std::optional<std::string> key_context_;
    kui::StyleRefinement style_;
};

// A view showing `text` as the kit's tooltip, for an element's tooltip builder.
kui::AnyView tooltip_view(kui::SharedString text, kui::App& app);

}  // namespace orsolt::ui
