#pragma once
// An edge panel as a view describes it: attached to one edge of the window over a full-window
// overlay, with a header (title and close button), a scrolling body and an optional footer,
// sliding in from its edge. The window's Root holds at most one; it makes a fresh Sheet every
// frame, passes it through the opener's builder and then imposes its own focus handle and the
// edge of its sheet slot.

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/style.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

enum class SheetPlacement : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

using SheetCloseCallback = std::function<void(const kui::ClickEvent&, kui::Window&, kui::App&)>;

// The slide: 150 ms from 100 px beyond the edge, linear.
inline constexpr std::chrono::milliseconds sheet_slide_duration{150};
inline constexpr float sheet_slide_distance_px = 100;

// Fields whose names a builder operation also takes carry the suffix `_value`.
class Sheet : public kui::Styled<Sheet> {
  public:
    kui::StyleRefinement style_value;
    std::vector<kui::AnyElement> children;
    kui::DefiniteLength size_value = kui::rems(25);  // across the edge
    kui::FocusHandle focus_handle;
    std::shared_ptr<const SheetCloseCallback> close_callback;  // after every closing
    std::optional<kui::AnyElement> title_value;
    std::optional<kui::AnyElement> footer_value;
    bool overlay_value = true;
    bool overlay_closable_value = true;
    SheetPlacement placement_value = SheetPlacement::Right;

    // The defaults: 25 rem deep at the right edge, with a closable overlay.
    static Sheet make();

    kui::StyleRefinement& style() { return style_value; }
    template <class C>
    Sheet&& child(C&& c) {
        children.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    Sheet&& size(kui::DefiniteLength size) &&;
    template <class C>
    Sheet&& title(C&& element) && {
        title_value = kui::into_any(std::forward<C>(element));
        return std::move(*this);
    }
    template <class C>
    Sheet&& footer(C&& element) && {
        footer_value = kui::into_any(std::forward<C>(element));
        return std::move(*this);
    }
    Sheet&& overlay(bool on) &&;
    Sheet&& overlay_closable(bool on) &&;
    Sheet&& placement(SheetPlacement placement) &&;
    Sheet&& on_close(SheetCloseCallback callback) &&;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

// The panel's inset on its own edge at progress `p` (0 to 1) of the slide; `title_bar` is the
// strip the top, left and right sheets leave free.
float sheet_slide_inset(SheetPlacement placement, float p, float distance, float title_bar);

}  // namespace orsolt::ui
