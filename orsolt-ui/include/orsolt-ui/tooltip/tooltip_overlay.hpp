#pragma once
// A window's tooltip layer: at most one tooltip at a time, shown 500 ms after an element asks and
// hidden 300 ms after it lets go. Moving from one element with a tooltip to another while one is
// shown switches at once, sliding over from the old place when both lie on one row. The tooltip
// is drawn above the rest of the window, above or below its element and inside the window.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/view.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace orsolt::ui {

using TooltipViewBuilder = std::function<kui::AnyView(kui::Window&, kui::App&)>;

// What an element hands the overlay: how to make its tooltip, and its bounds in the window.
struct TooltipRequest {
    std::shared_ptr<const TooltipViewBuilder> builder;
    kui::Bounds anchor;
};

// The shift that places a tooltip's content next to the element it belongs to (`anchor`): above
// it when there is room, else below, centred on it, and kept 4 px (at 14 px per rem) inside the
// window and its client inset. `own` is the layer's own box, `children` its children's boxes; the
// shift is rounded to whole pixels and zero without children.
kui::Point place_tooltip(const kui::Bounds& anchor, const kui::Bounds& own,
                         std::span<const kui::Bounds> children, kui::Size viewport,
                         kui::Pixels rem_size, kui::Pixels client_inset);

class TooltipOverlay {
  public:
    static constexpr std::chrono::milliseconds show_delay{500};
    static constexpr std::chrono::milliseconds hide_delay{300};

    // Shows the request's tooltip after the delay, or at once in place of one shown now.
    void show(TooltipRequest request, kui::Context<TooltipOverlay>& cx);
    // Hides the shown tooltip after the delay; one still waiting is never shown.
    void hide(kui::Context<TooltipOverlay>& cx);
    // Hides everything now (a press on the element).
    void hide_now(kui::Context<TooltipOverlay>& cx);

    const std::optional<TooltipRequest>& current() const { return current_; }
    bool slides() const { return slide_; }
    kui::AnyElement render(kui::Window& window, kui::Context<TooltipOverlay>& cx);

  private:
    void cancel(std::optional<std::uint64_t>& timer, kui::App& app);

    std::optional<std::uint64_t> show_timer_;
    std::optional<std::uint64_t> hide_timer_;
    std::optional<TooltipRequest> current_;
    std::uint64_t epoch_ = 0;
    std::uint64_t generation_ = 0;
    std::optional<kui::Bounds> previous_anchor_;
    bool hide_pending_ = false;
    bool slide_ = false;
};

}  // namespace orsolt::ui
