#pragma once
// A window: its root view, its frame (layout, hitboxes, scene) and the state elements keep in it
// from frame to frame. Elements reach the window in every phase to lay out, hit-test and paint.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "ui-framework/accessibility.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/layout.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {

// What the window's members hold is kept out of this header (its sources see it), so a source
// that only reaches a window pays for the headers of what it uses.
class Action;
struct ActiveDrag;
class AnyElement;
class FocusHandle;
struct FocusId;
struct FocusOutEvent;
class InputHandler;
struct KeyDownEvent;
struct PaintedTextInput;
class Path;
struct QuadPrimitive;
struct ImageData;
class Scene;
class ShapedLine;
struct StrokeStyle;

// A frame's pixels: premultiplied RGBA, as written to PNG files.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // The unpremultiplied colour at a device pixel.
    Rgba pixel(int x, int y) const;
};

namespace detail {
struct WindowPlatform;
struct WindowInput;
struct WindowMembers;
struct DispatchTree;
}  // namespace detail

template <class E>
using MouseListener = std::function<void(const E&, DispatchPhase, Window&, App&)>;
using KeyDownListener = std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)>;
using ActionListener = std::function<void(const Action&, Window&, App&)>;

// A window reached from a task: every use goes through its handle, so it fails cleanly once the
// window has closed.
struct AsyncWindow {
    App* app = nullptr;
    WindowHandle handle;
    template <class F>
    auto update(F&& f) {
        return app->update_window(handle, std::forward<F>(f));
    }
};

class Window {
  public:
    Window(App& app, WindowHandle handle, const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // ---- facts ----
    WindowHandle handle() const { return handle_; }
    Size viewport_size() const;
    Bounds bounds() const;
    float scale_factor() const;
    Pixels rem_size() const;
    void set_rem_size(Pixels rem);
    // The line height of the current text style, in pixels.
    Pixels line_height() const;
    bool is_active() const;
    bool is_maximized() const;
    const SharedString& title() const;
    void set_title(SharedString title);
    // A platform window resized (or a test changing the viewport).
    void resize(Size size);
    // The platform reports the screen's device pixels per logical pixel.
    void set_scale_factor(float scale);
    // The platform reports activation and the maximised state.
    void set_active(bool active);
    // Runs `cb` after each change of the window's activation, until the subscription ends.
    Subscription observe_activation(std::function<void(Window&, App&)> cb);
    void set_maximized(bool maximized);
    bool is_fullscreen() const;
    void set_fullscreen(bool fullscreen);
    WindowDecorations decorations() const;
    Tiling tiling() const;
    void set_tiling(Tiling tiling);
    // The strip around a client-decorated window kept for its shadow and resize edges.
    Pixels client_inset() const;
    void set_client_inset(Pixels inset);
    // The display the window is on: a platform window's screen, else the one it was opened on.
    std::optional<DisplayId> display() const;
    // Where a platform window's content lies on the desktop, in logical pixels; nothing for
    // headless windows.
    std::optional<Bounds> screen_bounds() const;
    // Runs `cb` once the window is about to close, while it still has its platform window (to
    // remember where it was, say). Handlers run in the order they were added.
    void on_close(std::function<void(Window&, App&)> cb);
    // Framework use: runs the close handlers, once.
    void run_close_handlers();
    // Asks `cb` first whenever the person asks to close the window (its title-bar button, the
    // window manager's close): the window stays open when it answers false, for instance while
    // it asks about unsaved edits. Handlers run in the order they were added.
    void on_close_request(std::function<bool(Window&, App&)> cb);
    // The person asks to close the window: unless a close-request handler keeps it open, it
    // closes once the current event has been handled. Whether it will close.
    bool request_close();
    // The height of the title bar the program draws itself, as the bar reports it while it
    // renders; nothing until one does. Kept for the platform, which Qt gives no use for it.
    std::optional<Pixels> titlebar_height() const;
    void set_titlebar_height(Pixels height);

    // ---- requests to the window manager (ignored by headless windows, and by windows the
    // user may not move, resize or minimise) ----
    void start_window_move();
    void start_window_resize(ResizeEdge edge);
    void minimize();
    // Maximises a normal window and restores a maximised one.
    void zoom();
    void toggle_fullscreen();
    // Closes the window once the current event has been handled.
    void remove_window();
    // Brings the window to the front and gives it the keyboard, as far as the window system lets
    // a program do so (a minimised window is restored first).
    void activate();
    // Runs `make(AsyncWindow)` as a task on the UI thread; the task reaches the window only
    // through the AsyncWindow, which fails once the window is closed.
    template <class F>
    auto spawn(F make) {
        AsyncWindow self{&app_, handle_};
        return app_.foreground().spawn(
            [self, make = std::move(make)]() mutable { return make(self); });
    }

    // ---- frames ----
    void set_root(AnyView root);
    const AnyView& root() const;
    void refresh();
    // Draws another frame at the next display refresh (for animations); it repaints the whole
    // window.
    void request_animation_frame();
    // Like request_animation_frame, for an animation that changes nothing outside `area` (its box
    // in this frame, in window pixels). A frame that only such animations asked for repaints just
    // their boxes of that frame and of the one before.
    void request_animation_frame(Bounds area);
    bool needs_draw() const;
    // What the last frame changed: none for the whole window, else the box that holds every change
    // (empty when nothing changed).
    const std::optional<Bounds>& changed_area() const;
    // Builds, lays out, prepaints and paints one frame, and presents it.
    void draw(App& app);
    std::uint64_t frame_count() const;
    const Scene& scene() const;

    // ---- layout ----
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    // The default style with the refinement applied.
    LayoutId request_layout(const StyleRefinement& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure);
    // A leaf in the default style that measures itself as text does, by width alone.
    LayoutId request_measured_layout(MeasureFn measure);
    void compute_layout(LayoutId root, SizeOf<AvailableSpace> available);
    // Bounds in window coordinates: the layout position plus the current element offset.
    Bounds layout_bounds(LayoutId id) const;
    void push_element_offset(Point offset);
    void pop_element_offset();
    Point element_offset() const;
    // Lays an element out on its own (its own layout root) and returns its size.
    Size measure_element(AnyElement& element, SizeOf<AvailableSpace> available, App& app);

    // ---- inherited text style ----
    const TextStyle& text_style() const;
    void push_text_style(const TextStyleRefinement& refinement);
    void pop_text_style();

    // ---- element ids and state ----
    void push_element_id(const ElementId& id);
    void pop_element_id();
    const GlobalElementId& current_global_id() const;
    // State of type S kept under the current id path plus `id`; made by `init` the first frame
    // it is asked for, and dropped after a frame in which nobody asked for it.
    template <class S, class F>
    S& element_state(const ElementId& id, F&& init) {
        const std::type_index type(typeid(S));
        if (void* kept = kept_element_state(id, type))
            return *static_cast<S*>(kept);
        return *static_cast<S*>(keep_element_state(id, type, std::make_shared<S>(init())));
    }
    // The state of that type kept under the id (this frame's, or the last frame's carried into
    // this one); null when there is none.
    void* kept_element_state(const ElementId& id, std::type_index type);
    // Keeps a new state under the id for this frame and returns it.
    void* keep_element_state(const ElementId& id, std::type_index type,
                             std::shared_ptr<void> state);

    // ---- masks and layers ----
    void push_content_mask(Bounds bounds, Corners<Pixels> radii = {});
    void pop_content_mask();
    Bounds content_mask() const;
    // Paints what follows, until pop_opacity, as one layer blended at `opacity`; `bounds` is the
    // most the layer covers.
    void push_opacity(float opacity, Bounds bounds);
    void pop_opacity();

    // ---- hitboxes, hover, cursor ----
    Hitbox insert_hitbox(Bounds bounds, HitboxBehavior behavior = HitboxBehavior::normal);
    // Whether the mouse is over the hitbox and nothing above it blocks it (as of this frame's
    // prepaint, or the last mouse move).
    bool is_hovered(const Hitbox& hitbox) const;
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
    std::optional<CursorStyle> cursor_style() const;
    // Group hitboxes, pushed by a container while its descendants prepaint and paint.
    void push_group_hitbox(const SharedString& group, const Hitbox& hitbox);
    void pop_group_hitbox(const SharedString& group);
    std::optional<Hitbox> group_hitbox(const SharedString& group) const;
    Point mouse_position() const;
    // Whether the hitbox was hovered before the mouse move being dispatched.
    bool was_hovered(const Hitbox& hitbox) const;
    // Whether the mouse button went down over the hitbox and is still down.
    bool is_active(const Hitbox& hitbox) const;
    // Marks a region of a client-drawn title bar for the platform's hit test.
    void insert_window_control_area(WindowControlArea area, const Hitbox& hitbox);
    std::optional<WindowControlArea> window_control_area_at(Point position) const;

    // ---- pointer listeners: registered while painting, they last until the next frame ----
    void on_mouse_down(MouseListener<MouseDownEvent> listener);
    void on_mouse_up(MouseListener<MouseUpEvent> listener);
    void on_mouse_move(MouseListener<MouseMoveEvent> listener);
    void on_scroll_wheel(MouseListener<ScrollWheelEvent> listener);
    void on_pinch(MouseListener<PinchEvent> listener);
    // Runs `check` at the end of this frame, once its hover is known: a frame that moves an
    // element from under a pointer that does not move sends no mouse move to say so.
    void on_frame_hover(std::function<void(Window&, App&)> check);
    // Ends the dispatch of the current event after the running listener.
    void stop_propagation();
    // Ends the current press where it landed: until the release nothing counts as pressed, so no
    // click follows it, not even on what a frame drawn meanwhile puts under the mouse.
    void take_press();
    // Lets an action go on to outer listeners after a bubble listener handled it (actions stop at
    // the first bubble listener otherwise).
    void propagate();
    // Input from the platform (or a test), in window pixels.
    void dispatch_mouse_down(const MouseDownEvent& event);
    void dispatch_mouse_up(const MouseUpEvent& event);
    void dispatch_mouse_move(const MouseMoveEvent& event);
    void dispatch_scroll_wheel(const ScrollWheelEvent& event);
    void dispatch_pinch(const PinchEvent& event);

    // ---- drag and drop ----
    // Arms a drag from the element under the mouse: it starts once the mouse moves a few pixels
    // with the button held.
    void arm_drag(ActiveDrag drag, Point press_position);
    const ActiveDrag* active_drag() const;
    bool has_active_drag() const { return active_drag() != nullptr; }
    void cancel_drag();
    // Files dragged in from the desktop: they enter, move, drop or leave.
    void dispatch_file_drag_enter(ExternalPaths paths, Point position);
    void dispatch_file_drag_move(Point position);
    void dispatch_file_drop(Point position);
    void dispatch_file_drag_leave();

    // ---- focus ----
    std::optional<FocusHandle> focused() const;
    void focus(const FocusHandle& handle);
    void blur();
    // Moves focus to the next (previous) tab stop painted last frame, in tab order, wrapping.
    void focus_next();
    void focus_prev();
    // Called after the frame in which focus left the element tracking `handle` (focus out), or
    // became (stopped being) `handle` itself (focus, blur).
    Subscription on_focus_out(const FocusHandle& handle,
                              std::function<void(const FocusOutEvent&, Window&, App&)> cb);
    Subscription on_focus(const FocusHandle& handle, std::function<void(Window&, App&)> cb);
    Subscription on_blur(const FocusHandle& handle, std::function<void(Window&, App&)> cb);
    // Whether `inner`'s element lies inside (or is) `outer`'s, as of the last frame.
    bool focus_contains(FocusId outer, FocusId inner) const;

    // ---- keys and actions (the dispatch tree, built while painting) ----
    void push_dispatch_node();
    void pop_dispatch_node();
    void set_key_context(SharedString context);
    // The current node's element tracks the handle (and is a tab stop if the handle is one).
    void track_focus(const FocusHandle& handle);
    void on_key_down(KeyDownListener listener);
    // Listens for actions of a type in one phase. In the bubble phase the first listener ends the
    // dispatch unless it calls propagate().
    void on_action(std::type_index action_type, ActionListener listener,
                   DispatchPhase phase = DispatchPhase::bubble);
    template <class A, class F>
    void on_action(F&& f) {
        on_action(std::type_index(typeid(A)),
                  [f = std::forward<F>(f)](const Action& a, Window& w, App& app) {
                      f(static_cast<const A&>(a), w, app);
                  });
    }
    // A keystroke from the platform: key listeners, then the best matching key binding, then
    // typed text into the focused input handler. Returns whether anything handled it.
    bool dispatch_keystroke(const KeyDownEvent& event);
    // Sends the action to the focused element and its ancestors, then to the app-wide handler of
    // its type; returns whether one handled it (a bubble listener that calls propagate() has not).
    bool dispatch_action(const Action& action);
    // The same, sent to the element that tracked `focus` in the last frame instead (the focus of
    // an earlier moment); without one, or when no element tracked it, to the outermost element
    // that listens, as for a window without focus.
    bool dispatch_action_to(const Action& action, const std::optional<FocusHandle>& focus);
    // The key contexts from the root to the focused element, as of the last frame.
    std::vector<SharedString> context_stack() const;
    // The same to the element that tracked `handle` in the last frame; empty when none did.
    std::vector<SharedString> context_stack_of(const FocusHandle& handle) const;

    // ---- text input ----
    // Registers the input handler of the element painting now; used while `handle` has focus.
    void handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler);
    // The handler of the focused element, as of the last frame.
    InputHandler* input_handler() const;
    // A text input notes itself while it paints; the list is made anew every frame.
    void record_text_input(PaintedTextInput input);
    // The text inputs the last frame painted, in paint order.
    const std::vector<PaintedTextInput>& text_inputs() const;

    // ---- tooltips ----
    // Asks for the tooltip of the hovered element `key`: after the hover delay `build` makes the
    // view, shown below the mouse until the element is no longer hovered. The same element
    // asking with another `says` replaces the shown view by a new one, without a new delay.
    void request_tooltip(const GlobalElementId& key, std::function<AnyView(Window&, App&)> build,
                         std::string says = {});

    // ---- accessibility (built while painting) ----
    void push_access_node(AccessInfo info, Bounds bounds);
    void pop_access_node();
    struct AccessNode {
        AccessInfo info;
        Bounds bounds;
        int parent = -1;
        std::vector<int> children;
        // Stable from frame to frame: the element id path, or the place among its siblings.
        std::uint64_t key = 0;
    };
    // The nodes of the last frame; roots have parent -1.
    const std::vector<AccessNode>& access_nodes() const;
    // Runs an action assistive technology asks of the node with this key in the last frame;
    // false when there is no such node or it offers no actions.
    bool perform_access_action(std::uint64_t key, AccessAction action);

    // Whether the latest input was a key press rather than a pointer press, so that controls
    // can show their focus ring only to someone using the keyboard.
    bool last_input_was_keyboard() const;

    // ---- painting (in window coordinates) ----
    void paint_quad(QuadPrimitive quad);
    void fill(Bounds bounds, Hsla color);
    void paint_shadows(Bounds bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows);
    void paint_path(Path path, Hsla color);
    void paint_stroke(Path path, Hsla color, StrokeStyle stroke);
    // `origin` is the top-left of the line box; the glyphs sit centred in `line_height`.
    void paint_shaped_line(const ShapedLine& line, Point origin, Pixels line_height);
    void paint_svg(SharedString path, Bounds bounds, Hsla color, float rotation_radians = 0);
    void paint_image(std::shared_ptr<const ImageData> image, Bounds bounds,
                     Corners<Pixels> radii = {});
    // The image placed at `bounds` and then turned clockwise on screen by `degrees` about
    // `pivot`, as a map turned about its centre carries what lies on it.
    void paint_turned_image(std::shared_ptr<const ImageData> image, Bounds bounds, float degrees,
                            Point pivot);
    // Paints `draw` into an image cached under `key`; while the key and size stay the same,
    // later frames reuse the image and do not call `draw`.
    void paint_layer(std::uint64_t key, Bounds bounds, const std::function<void()>& draw);
    // Like paint_layer, but the image is painted on the background pool. `slot` names the layer
    // (one plot, say) and `key` its inputs: until the image for a new key is ready, the slot's
    // last image is shown, and the window draws again when the new one arrives. Only shapes and
    // images are painted in such a layer; text and icons belong above it. A slot that a frame
    // does not paint gives up its image: painted again later, it starts afresh.
    // With `while_resized` set to paint in place, a last image of another size is not stretched
    // over the new bounds: until the new image is ready, what `draw` paints goes straight into
    // the frame, for content whose shapes must keep their size (markers of a plot resized).
    enum class WhileResized : std::uint8_t { stretch_last_image, paint_in_place };
    void paint_layer_async(std::uint64_t slot, std::uint64_t key, Bounds bounds,
                           const std::function<void()>& draw,
                           WhileResized while_resized = WhileResized::stretch_last_image);
    // Paints `element` after the rest of the frame, above it; higher priorities paint later.
    void defer_draw(AnyElement element, Point offset, int priority);

    // ---- boxes painted again alone ----
    // A small box whose content changes while nothing else does (a readout, say) can be painted
    // again without building the frame: `paint` paints the box now, as part of the frame.
    using BoxPaint = std::function<void(Bounds, Window&, App&)>;
    void paint_alone(std::uint64_t key, Bounds bounds, const BoxPaint& paint, App& app);
    // Asks for a frame that paints anew, by `paint`, only the box the last frame painted under
    // `key`, and keeps the rest of that frame. When anything else asks for a frame meanwhile, or
    // the last frame painted no such box, the frame is built whole instead.
    void repaint_alone(std::uint64_t key, BoxPaint paint);

    // ---- output ----
    FrameImage capture_frame(App& app);
    std::expected<void, UiError> save_png(const std::string& path, App& app);

  private:
    friend struct detail::WindowPlatform;
    friend struct detail::WindowInput;
    friend struct detail::WindowMembers;
    struct StateKey;
    struct StateKeyHash;
    struct Deferred;
    struct TextStyleEntry;
    struct OpenGroup;

    void begin_frame();
    void end_frame(App& app);
    bool can_draw_boxes_alone() const;
    void draw_boxes_alone(App& app);
    std::optional<Bounds> changed_by(bool whole) const;
    void update_hover();
    void paint_overlays(App& app);
    void finish_input_frame(App& app);
    void report_frame_hover(App& app);
    template <class E>
    void run_mouse_listeners(std::vector<MouseListener<E>>& listeners, const E& event);
    std::vector<std::uint64_t> hovered_at(Point position) const;
    // What a press at `position` lies on: as hovered_at, with the hitboxes that block a press.
    std::vector<std::uint64_t> pressed_at(Point position) const;
    void render_scene_into_image(App& app);
    bool dispatch_action_along(const Action& action, const detail::DispatchTree& tree,
                               const std::vector<int>& path);

    App& app_;
    WindowHandle handle_;
    // Everything else the window holds (src/window/window_members.hpp).
    std::unique_ptr<detail::WindowMembers> m_;
};

}  // namespace kui
