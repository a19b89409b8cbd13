#pragma once
// The container element: a styled flex box with children; hover, active, group-hover and
// drag-over looks (which may change its layout when it has an id); listeners, focus, key context,
// scrolling, drag and drop, tooltip and accessibility facts; and a hitbox when anything about it
// depends on the mouse.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/pooled_allocator.hpp"
#include "ui-framework/sparse_style.hpp"
#include "ui-framework/style.hpp"

namespace kui {

namespace detail {
struct PooledStyleDelete {
    void operator()(StyleRefinement* style) const noexcept;
};
using PooledStyle = std::unique_ptr<StyleRefinement, PooledStyleDelete>;
PooledStyle make_pooled_style();
}  // namespace detail

using StyleModifier = std::function<StyleRefinement(StyleRefinement)>;

class Div : public Element, public Styled<Div> {
  public:
    Div() = default;
    Div(Div&&) = default;
    Div& operator=(Div&&) = default;
    // Every frame builds and drops its divs anew: their storage is pooled.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    // The whole refinement. Until it is asked for, a div holds only the members its style calls
    // set; from then on it holds the whole.
    StyleRefinement& style() { return whole_style(); }
    const StyleRefinement& style() const { return whole_style(); }

    Div&& id(ElementId id) {
        id_ = std::move(id);
        return std::move(*this);
    }
    template <class C>
    Div&& child(C&& c) {
        children_.push_back(into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    template <class Range>
    Div&& children(Range&& range) {
        for (auto&& c : range)
            children_.push_back(into_any(std::move(c)));
        return std::move(*this);
    }
    // Looks applied while the mouse is over the element, while it is pressed (needs an id), and
    // while the mouse is over the nearest ancestor of the named group.
    Div&& hover(StyleModifier f) {
        hover_ = std::make_unique<StyleRefinement>(f(StyleRefinement{}));
        return std::move(*this);
    }
    Div&& active(StyleModifier f) {
        active_ = std::make_unique<StyleRefinement>(f(StyleRefinement{}));
        return std::move(*this);
    }
    Div&& group(SharedString name) {
        group_ = std::move(name);
        return std::move(*this);
    }
    Div&& group_hover(SharedString group, StyleModifier f) {
        group_hover_.push_back({std::move(group), f(StyleRefinement{})});
        return std::move(*this);
    }
    Div&& block_mouse() {
        block_mouse_ = true;
        return std::move(*this);
    }
    // Keeps a press over the element from what lies beneath it, and nothing else: the hover, the
    // wheel and the release pass through to what lies beneath.
    Div&& block_press() {
        block_press_ = true;
        return std::move(*this);
    }
    // While a drag with a payload of type T is over the element.
    template <class T>
    Div&& drag_over(StyleModifier f) {
        io_for_change().drag_over.push_back({std::type_index(typeid(T)), f(StyleRefinement{})});
        return std::move(*this);
    }

    // ---- pointer ----
    Div&& on_mouse_down(MouseButton button, MouseHandler<MouseDownEvent> f) {
        io_for_change().mouse_down.push_back({button, std::move(f)});
        return std::move(*this);
    }
    Div&& on_any_mouse_down(MouseHandler<MouseDownEvent> f) {
        io_for_change().mouse_down.push_back({std::nullopt, std::move(f)});
        return std::move(*this);
    }
    // Runs in the capture phase, before any element inside sees the press.
    Div&& capture_any_mouse_down(MouseHandler<MouseDownEvent> f) {
        io_for_change().capture_mouse_down.push_back(std::move(f));
        return std::move(*this);
    }
    // A press anywhere outside the element.
    Div&& on_mouse_down_out(MouseHandler<MouseDownEvent> f) {
        io_for_change().mouse_down_out.push_back(std::move(f));
        return std::move(*this);
    }
    Div&& on_mouse_up(MouseButton button, MouseHandler<MouseUpEvent> f) {
        io_for_change().mouse_up.push_back({button, std::move(f)});
        return std::move(*this);
    }
    // A release of `button` outside the element, in the window or beyond it (the window keeps
    // the pointer while a button is held). With on_mouse_up it ends a drag wherever it ends.
    Div&& on_mouse_up_out(MouseButton button, MouseHandler<MouseUpEvent> f) {
        io_for_change().mouse_up_out.push_back({button, std::move(f)});
        return std::move(*this);
    }
    Div&& on_mouse_move(MouseHandler<MouseMoveEvent> f) {
        io_for_change().mouse_move.push_back(std::move(f));
        return std::move(*this);
    }
    // Every move in the window, over the element or not, including the one that reports the
    // pointer leaving the window (MouseMoveEvent::left_window): a drag begun on the element
    // follows the pointer past its edges.
    Div&& on_window_mouse_move(MouseHandler<MouseMoveEvent> f) {
        io_for_change().window_mouse_move.push_back(std::move(f));
        return std::move(*this);
    }
    Div&& on_scroll_wheel(MouseHandler<ScrollWheelEvent> f) {
        io_for_change().scroll_wheel.push_back(std::move(f));
        return std::move(*this);
    }
    Div&& on_pinch(MouseHandler<PinchEvent> f) {
        io_for_change().pinch.push_back(std::move(f));
        return std::move(*this);
    }
    // A left press and release on the element, or enter or space while its focus handle is
    // focused (ClickEvent::is_keyboard).
    Div&& on_click(ClickHandler f) {
        io_for_change().click.push_back(std::move(f));
        return std::move(*this);
    }
    // When the mouse enters (true) or leaves (false) the element.
    Div&& on_hover(HoverHandler f) {
        io_for_change().hover = std::move(f);
        return std::move(*this);
    }

    // ---- keys, actions, focus ----
    Div&& key_context(SharedString context) {
        io_for_change().key_context = std::move(context);
        return std::move(*this);
    }
    Div&& track_focus(const FocusHandle& handle) {
        io_for_change().focus = handle;
        return std::move(*this);
    }
    // f(const A&, Window&, App&) in the bubble phase; the action stops here unless f calls
    // window.propagate().
    template <class A, class F>
    Div&& on_action(F&& f) {
        io_for_change().actions.push_back(
            {std::type_index(typeid(A)),
             [f = std::forward<F>(f)](const Action& a, Window& w, App& app) {
                 f(static_cast<const A&>(a), w, app);
             },
             DispatchPhase::bubble});
        return std::move(*this);
    }
    template <class A, class F>
    Div&& capture_action(F&& f) {
        io_for_change().actions.push_back(
            {std::type_index(typeid(A)),
             [f = std::forward<F>(f)](const Action& a, Window& w, App& app) {
                 f(static_cast<const A&>(a), w, app);
             },
             DispatchPhase::capture});
        return std::move(*this);
    }
    Div&& on_key_down(KeyHandler f) {
        io_for_change().key_down.push_back({std::move(f), DispatchPhase::bubble});
        return std::move(*this);
    }
    Div&& capture_key_down(KeyHandler f) {
        io_for_change().key_down.push_back({std::move(f), DispatchPhase::capture});
        return std::move(*this);
    }

    // ---- drag and drop ----
    // Pressing and moving the mouse drags `payload`, shown by the view `build` makes.
    template <class T, class F>
    Div&& on_drag(T payload, F&& build) {
        auto shared = std::make_shared<const T>(std::move(payload));
        io_for_change().drag = Interactivity::DragSource{
            std::type_index(typeid(T)), shared,
            [shared, build = std::forward<F>(build)](Point offset, Window& w, App& app) {
                return build(*shared, offset, w, app);
            }};
        return std::move(*this);
    }
    // f(const T&, Window&, App&) when a drag of a T (ExternalPaths for files from the desktop)
    // is released over the element.
    template <class T, class F>
    Div&& on_drop(F&& f) {
        io_for_change().drops.push_back(
            {std::type_index(typeid(T)),
             [f = std::forward<F>(f)](const void* p, Window& w, App& app) {
                 f(*static_cast<const T*>(p), w, app);
             }});
        return std::move(*this);
    }

    // ---- scrolling, tooltip, chrome ----
    // The element's scroll offset is kept in the handle, otherwise in its keyed state (an element
    // with neither an id nor a handle does not keep an offset and so does not scroll).
    Div&& track_scroll(const ScrollHandle& handle) {
        io_for_change().scroll_handle = handle;
        return std::move(*this);
    }
    Div&& restrict_scroll_to_axis() {
        io_for_change().restrict_scroll_to_axis = true;
        return std::move(*this);
    }
    // Built when the mouse has rested on the element for a moment (give the element an id).
    Div&& tooltip(TooltipBuilder build) {
        io_for_change().tooltip = std::move(build);
        return std::move(*this);
    }
    // As above, for a tooltip whose text follows the element's state: while the tooltip is up,
    // a frame whose `says` differs from the shown one's rebuilds it in place.
    Div&& tooltip(TooltipBuilder build, SharedString says) {
        io_for_change().tooltip = std::move(build);
        io_for_change().tooltip_says = std::move(says);
        return std::move(*this);
    }
    Div&& window_control_area(WindowControlArea area) {
        io_for_change().control_area = area;
        return std::move(*this);
    }

    // ---- accessibility ----
    Div&& role(AccessRole role) {
        access().role = role;
        return std::move(*this);
    }
    Div&& aria_label(SharedString label) {
        access().label = std::move(label);
        return std::move(*this);
    }
    Div&& aria_selected(bool selected) {
        access().state.selected = selected;
        return std::move(*this);
    }
    Div&& aria_disabled(bool disabled) {
        access().state.disabled = disabled;
        return std::move(*this);
    }
    Div&& aria_expanded(bool expanded) {
        access().state.expanded = expanded;
        return std::move(*this);
    }
    Div&& aria_toggled(Toggled toggled) {
        access().state.toggled = toggled;
        return std::move(*this);
    }
    Div&& aria_numeric_value(double value) {
        access().numeric_value = value;
        return std::move(*this);
    }
    Div&& aria_value_range(double min, double max) {
        access().min_value = min;
        access().max_value = max;
        return std::move(*this);
    }
    Div&& aria_text_value(SharedString value) {
        access().text_value = std::move(value);
        return std::move(*this);
    }
    Div&& aria_orientation(AccessOrientation orientation) {
        access().orientation = orientation;
        return std::move(*this);
    }
    // The element offers the increment and decrement actions, run by `handler`.
    Div&& on_access_action(AccessActionHandler handler) {
        access().actions = std::make_shared<const AccessActionHandler>(std::move(handler));
        return std::move(*this);
    }
    Div&& aria_position_in_set(int position, int size) {
        access().position_in_set = position;
        access().size_of_set = size;
        return std::move(*this);
    }

    std::optional<ElementId> element_id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    // The hitbox of the last prepaint, if the element needed one.
    const std::optional<Hitbox>& hitbox() const { return hitbox_; }

    // Which state looks apply, one bit each: hover, active, then each group look and each
    // drag-over look in order.
    using LookFlags = std::uint64_t;

  protected:
    friend class Styled<Div>;
    // Style calls: `f` sets the members `M`, or any member.
    template <StyleMember... M, class F>
    void edit_style(F& f) {
        StyleRefinement* clean = style_ ? nullptr : detail::borrow_clean_style();
        if (!clean) {
            f(whole_style());
            return;
        }
        ((sparse_.holds(M) ? sparse_.copy_into(M, *clean) : void()), ...);
        f(*clean);
        (sparse_.take(M, *clean), ...);
        detail::give_back_clean_style();
    }
    template <class F>
    void edit_whole_style(F& f) {
        StyleRefinement* clean = style_ ? nullptr : detail::borrow_clean_style();
        if (!clean) {
            f(whole_style());
            return;
        }
        sparse_.move_into(*clean);
        f(*clean);
        sparse_.take_all(*clean);
        detail::give_back_clean_style();
    }
    StyleRefinement& whole_style() const;
    // Calls f with the element's own style as a whole refinement, for the time of the call.
    template <class F>
    void read_style(F&& f) const;
    const TextStyleRefinement* own_text() const;

    // What prepaint and paint ask of the element's own style, read while it is laid out: most
    // divs paint, clip and restyle nothing, and by the time they paint their style has left the
    // processor's caches, so asking it again costs more than all the rest of their painting.
    struct OwnLook {
        bool clips = false;
        bool scrolls_x = false;
        bool scrolls_y = false;
        bool has_cursor = false;
        bool has_text_style = false;
        bool paints_box = false;  // a background, a border colour or shadows
        bool faded = false;
    };
    // The look for these state flags: the style with every state look that applies.
    StyleRefinement look_for(LookFlags flags) const;
    LookFlags flags_now(Window& window) const;
    LookFlags flags_from_last_frame(Window& window) const;
    void remember_look(LookFlags flags, Window& window) const;
    bool needs_hitbox() const;
    static OwnLook own_look_of(const StyleRefinement& style);
    void paint_box(const StyleRefinement& look, Bounds bounds, Window& window) const;
    // What paint pushed before the children, to pop after them.
    struct Pushed {
        bool faded = false;
        bool dispatch_node = false;
        bool access_node = false;
        bool clips = false;
        bool text_style = false;
        bool group = false;
    };
    Pushed paint_own(const StyleRefinement& look, const OwnLook& has, Bounds bounds,
                     Window& window);
    void pop_own(const Pushed& pushed, Window& window) const;
    AccessInfo& access() {
        Interactivity& io = io_for_change();
        if (!io.access)
            io.access.emplace();
        return *io.access;
    }
    // What listens to this element; an empty set of listeners when none was added.
    const Interactivity& io() const;
    Interactivity& io_for_change() {
        if (!io_)
            io_ = std::make_unique<Interactivity>();
        return *io_;
    }
    // ---- scrolling ----
    ScrollHandle scroll_state(Window& window);
    void prepaint_scrolled(Bounds bounds, Window& window, App& app);
    // ---- registration with the window (div_listeners.cpp) ----
    void register_mouse_listeners(Bounds bounds, Window& window);
    void register_dispatch_node(Window& window);
    void register_scroll_listener(Window& window);
    void register_drag_and_drop(Bounds bounds, Window& window);

    std::optional<ElementId> id_;
    // Only the members its style calls set, until the whole refinement is asked for, which is
    // then held apart: a div is moved at least twice on its way into its parent's children, and
    // each move then moves a pointer.
    mutable SparseStyle sparse_;
    mutable detail::PooledStyle style_;
    std::vector<AnyElement, PooledAllocator<AnyElement>> children_;
    // State looks and listeners are rare: held apart and made when first set, they keep a Div
    // small to build and to move, as every element of every frame is.
    std::unique_ptr<StyleRefinement> hover_;
    std::unique_ptr<StyleRefinement> active_;
    std::optional<SharedString> group_;
    struct GroupLook {
        SharedString group;
        StyleRefinement look;
    };
    std::vector<GroupLook> group_hover_;
    bool block_mouse_ = false;
    bool block_press_ = false;
    std::unique_ptr<Interactivity> io_;

    // What prepaint and paint need of the laid-out look; the resolved style itself is handed to
    // the layout engine and not kept, as it is as large as the element.
    LookFlags layout_flags_ = 0;
    bool hidden_ = false;
    bool invisible_ = false;  // laid out, but neither hit-tested, painted nor focusable
    OwnLook own_;
    std::optional<Hitbox> hitbox_;
    std::optional<ScrollHandle> scroll_;
};

inline Div div() {
    return Div();
}

}  // namespace kui
