#pragma once
// A popover: a floating surface next to a trigger element. Its open state lives in a
// PopoverState entity kept in the window under the popover's id; opening saves the focus and hands
// it to the content, registers the open popup with the kit, and closing gives focus back when it
// was still inside the popover.

#include "orsolt-ui/button/button.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/view.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

// What a content builder makes: the content view, and the focus handle it takes when shown.
struct PopoverContent {
    kui::AnyView view;
    std::optional<kui::FocusHandle> focus;
};
using PopoverContentBuilder = std::function<PopoverContent(kui::Window&, kui::App&)>;
using PopoverOpenChange = std::function<void(bool open, kui::Window&, kui::App&)>;
// Draws the trigger each frame; `open` says whether the popover is shown, so the trigger can
// look pressed (a button drawn selected) while its surface is up.
using PopoverTriggerBuilder = std::function<kui::AnyElement(bool open)>;

// Emitted on a popover's state to close it (by its content, or by "escape" on the surface).
struct PopoverDismissRequested {};

class PopoverState {
  public:
    bool open = false;
    kui::FocusHandle focus_handle;
    std::optional<kui::FocusHandle> content_focus;
    std::optional<kui::FocusHandle> saved_focus;
    std::optional<kui::Subscription> open_subscription;
    std::shared_ptr<const PopoverOpenChange> on_open_change;
    std::optional<kui::AnyView> content_view;
    // Where the trigger's box lay in the last frame, moved down by its own height (the surface
    // hangs from its bottom edge); the surface is placed from it, so it shows from the frame after
    // the first measurement.
    kui::Bounds trigger_bounds;
    bool bounds_measured = false;

    // Opens a closed popover and closes an open one.
    void toggle_open(kui::Window& window, kui::Context<PopoverState>& cx);
    // Closes the popover when it is open; otherwise changes nothing.
    void dismiss(kui::Window& window, kui::Context<PopoverState>& cx);
};

// The look shared by popover surfaces and popup menus: the app colour, a 1 px border, the floating
// shadow and the theme's radius.
kui::Div floating_surface(kui::Div element, const kui::App& app);

class Popover {
  public:
    explicit Popover(kui::SharedString id);

    // The element that opens the popover; the last trigger given, of any kind, is the one drawn.
    Popover&& trigger(kui::AnyElement element) &&;
    Popover&& trigger(PopoverTriggerBuilder build) &&;
    // A kit button as the trigger: drawn selected while the popover is open, as well as when
    // the button itself is.
    Popover&& trigger(Button button) &&;
    Popover&& content(PopoverContentBuilder builder) &&;
    // An element the surface shows after the content view, in the order given.
    Popover&& child(kui::AnyElement element) &&;
    Popover&& track_focus(const kui::FocusHandle& handle) &&;
    Popover&& style(kui::StyleRefinement refinement) &&;
    Popover&& on_open_change(PopoverOpenChange callback) &&;
    // The corner of the surface that hangs from the trigger: a top corner below the trigger's
    // bottom edge, a bottom corner above its top edge, each on the trigger's side of that name;
    // a centred surface is centred on the trigger.
    Popover&& anchor(kui::Corner corner) &&;
    // The button whose press on the trigger opens and closes the popover (left by default).
    Popover&& mouse_button(kui::MouseButton button) &&;
    // The open flag of the state when it is made.
    Popover&& default_open(bool open) &&;
    // Sets the state's open flag at every render, without moving focus or telling anyone.
    Popover&& open(bool open) &&;
    // Whether the surface has the floating look and its padding (on by default).
    Popover&& appearance(bool on) &&;
    // Whether a press outside the surface closes it (on by default).
    Popover&& close_on_outside_press(bool on) &&;

    // The popover's state in this window, made the first time it is asked for (open when
    // `open_at_start`).
    static kui::Entity<PopoverState> state(const kui::SharedString& id, kui::Window& window,
                                           kui::App& app, bool open_at_start = false);
    // Builds the content view once per state; later calls show the same view.
    static kui::AnyView content_view(const kui::Entity<PopoverState>& state,
                                     const PopoverContentBuilder& builder, kui::Window& window,
                                     kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
    // The popover as the block around its trigger, for an owner that styles it further (the owner
    // of a dropdown sizes it).
    kui::Div render_wrapper(kui::Window& window, kui::App& app) &&;

    const kui::SharedString& id() const { return id_; }
    // The six one-byte settings, with their defaults.
    std::array<std::uint8_t, 6> settings{0, 1, 1, 2, 2, 0};

  private:
    void drop_trigger();
    // `shown_open`: whether the frame drawing the trigger shows the popover open.
    void listen_for_trigger_presses(kui::Div& anchor, const kui::Entity<PopoverState>& state,
                                    bool shown_open);
    kui::AnyElement placed_surface(const kui::Entity<PopoverState>& state, kui::Bounds measured,
                                   kui::Window& window, kui::App& app);
    kui::Div surface(const kui::Entity<PopoverState>& state, kui::Window& window, kui::App& app);

    kui::SharedString id_;
    kui::StyleRefinement base_style_;
    std::optional<kui::AnyElement> trigger_;
    std::optional<PopoverTriggerBuilder> trigger_builder_;
    std::optional<Button> trigger_button_;
    kui::Corner anchor_ = kui::Corner::top_left;
    kui::MouseButton mouse_button_ = kui::MouseButton::left;
    bool default_open_ = false;
    std::optional<bool> forced_open_;
    bool appearance_ = true;
    bool close_on_outside_press_ = true;
    std::shared_ptr<const PopoverContentBuilder> content_;
    std::vector<kui::AnyElement> children_;
    std::optional<kui::FocusHandle> focus_target_;
    std::optional<kui::StyleRefinement> style_;
    std::shared_ptr<const PopoverOpenChange> on_open_change_;
};

}  // namespace orsolt::ui
