#pragma once
// The title bar a window draws itself: the application's elements on the left, the window title in
// the middle and the window's minimise, maximise or restore, and close buttons at the right.
// Dragging the bar moves the window. The buttons declare their role to the window's hit test,
// and act on a click themselves where the platform does not.

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/window_options.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orsolt::ui {

using CloseWindowCallback = std::function<void(const kui::ClickEvent&, kui::Window&, kui::App&)>;

// Whether the pointer's next move over the bar starts a window move: set by a left press on the
// bar, cleared by a release on it, by a press elsewhere and by the first move.
struct TitleBarState {
    bool should_move = false;

    void press_on_bar() { should_move = true; }
    void release_on_bar() { should_move = false; }
    void press_outside() { should_move = false; }
    // Whether this move starts the window move.
    bool move_over_bar() { return std::exchange(should_move, false); }
};

enum class ControlIconKind { minimize, restore, maximize, close };

class ControlIcon {
  public:
    explicit ControlIcon(ControlIconKind kind,
                         std::shared_ptr<const CloseWindowCallback> on_close = nullptr)
        : kind_(kind), on_close_(std::move(on_close)) {}
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    ControlIconKind kind_;
    std::shared_ptr<const CloseWindowCallback> on_close_;
};

class WindowControls {
  public:
    explicit WindowControls(std::shared_ptr<const CloseWindowCallback> on_close = nullptr)
        : on_close_(std::move(on_close)) {}
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    std::shared_ptr<const CloseWindowCallback> on_close_;
};

class TitleBar : public kui::Styled<TitleBar> {
  public:
    kui::StyleRefinement& style() { return style_; }

    TitleBar&& title(kui::SharedString text) &&;
    template <class C>
    TitleBar&& child(C&& c) && {
        children_.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    template <class C>
    TitleBar&& title_area_child(C&& c) && {
        title_area_children_.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    TitleBar&& on_close_window(CloseWindowCallback callback) &&;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    kui::StyleRefinement style_;
    std::vector<kui::AnyElement> children_;
    std::optional<kui::SharedString> title_;
    std::vector<kui::AnyElement> title_area_children_;
    std::shared_ptr<const CloseWindowCallback> on_close_window_;
};

}  // namespace orsolt::ui
