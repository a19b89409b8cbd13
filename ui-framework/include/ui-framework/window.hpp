#pragma once
// A window: its root view, its frame (layout, hitboxes, scene) and the state elements keep in it
// from frame to frame. Elements reach the window in every phase to lay out, hit-test and paint.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui-framework/accessibility.hpp"
#include "ui-framework/action.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/layout.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_style.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {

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
    Size viewport_size() const { return viewport_; }
    Bounds bounds() const { return {{0, 0}, viewport_}; }
    float scale_factor() const { return scale_; }
    Pixels rem_size() const { return rem_size_; }
    void set_rem_size(Pixels rem) {
        rem_size_ = rem;
        refresh();
    }
    // The line height of the current text style, in pixels.
    Pixels line_height() const;
    bool is_active() const { return active_; }
    bool is_maximized() const { return maximized_; }
    const SharedString& title() const { return title_; }
    void set_title(SharedString title);
    // A platform window resized (or a test changing the viewport).
    void resize(Size size);
    // The platform reports the screen's device pixels per logical pixel.
    void set_scale_factor(float scale);
    // The platform reports activation and the maximised state.
    void set_active(bool active);
    void set_maximized(bool maximized);
    bool is_fullscreen() const { return fullscreen_; }
    void set_fullscreen(bool fullscreen);
    WindowDecorations decorations() const { return decorations_; }
    bool has_transparent_titlebar() const { return transparent_titlebar_; }
    Tiling tiling() const { return tiling_; }
    void set_tiling(Tiling tiling);
    // The strip around a client-decorated window kept for its shadow and resize edges.
    Pixels client_inset() const { return client_inset_; }
    void set_client_inset(Pixels inset);
    // What the user may do to the window, as it was opened.
    bool is_movable() const { return movable_; }
    bool is_resizable() const { return resizable_; }
    bool is_minimizable() const { return minimizable_; }
    // The display the window is on: a platform window's screen, else the one it was opened on.
    std::optional<DisplayId> display() const;
    // Where a platform window's content lies on the desktop, in logical pixels; nothing for
    // headless windows.
    std::optional<Bounds> screen_bounds() const;
    // Runs `cb` once the window is about to close, while it still has its platform window (to
    // remember where it was, say). Handlers run in the order they were added.
    void on_close(std::function<void(Window&, App&)> cb) {
        close_handlers_.push_back(std::move(cb));
    }
    // Framework use: runs the close handlers, once.
    void run_close_handlers();
    // The height of the title bar the program draws itself, as the bar reports it while it
    // renders; nothing until one does. Kept for the platform, which Qt gives no use for it.
    std::optional<Pixels> titlebar_height() const { return titlebar_height_; }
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
    // Runs `make(AsyncWindow)` as a task on the UI thread; the task reaches the window only
    // through the AsyncWindow, which fails once the window is closed.
    template <class F>
    auto spawn(F make) {
        AsyncWindow self{&app_, handle_};
        return app_.foreground().spawn(
            [self, make = std::move(make)]() mutable { return make(self); });
    }

    // ---- frames ----
    void set_root(AnyView root) { root_ = std::move(root); }
    const AnyView& root() const { return root_; }
    void refresh() { dirty_ = true; }
    // Draws another frame at the next display refresh (for animations); it repaints the whole
    // window.
    void request_animation_frame() {
        animation_frame_ = true;
        repaint_whole_next_ = true;
    }
    // Like request_animation_frame, for an animation that changes nothing outside `area` (its box
    // in this frame, in window pixels). A frame that only such animations asked for repaints just
    // their boxes of that frame and of the one before.
    void request_animation_frame(Bounds area) {
        animation_frame_ = true;
        animated_areas_.push_back(area);
    }
    bool needs_draw() const { return dirty_ || animation_frame_; }
    // What the last frame changed: none for the whole window, else the box that holds every change
    // (empty when nothing changed).
    const std::optional<Bounds>& changed_area() const { return changed_area_; }
    // Builds, lays out, prepaints and paints one frame, and presents it.
    void draw(App& app);
    std::uint64_t frame_count() const { return frame_; }
    const Scene& scene() const { return scene_; }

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
    Point element_offset() const { return offsets_.empty() ? Point{} : offsets_.back(); }
    // Lays an element out on its own (its own layout root) and returns its size.
    Size measure_element(AnyElement& element, SizeOf<AvailableSpace> available, App& app);

    // ---- inherited text style ----
    const TextStyle& text_style() const { return text_styles_.back().style; }
    void push_text_style(const TextStyleRefinement& refinement);
    void pop_text_style();

    // ---- element ids and state ----
    void push_element_id(const ElementId& id);
    void pop_element_id();
    const GlobalElementId& current_global_id() const { return id_path_; }
    // State of type S kept under the current id path plus `id`; made by `init` the first frame
    // it is asked for, and dropped after a frame in which nobody asked for it.
    template <class S, class F>
    S& element_state(const ElementId& id, F&& init) {
        push_element_id(id);
        StateKey key{id_path_, std::type_index(typeid(S))};
        pop_element_id();
        auto it = states_.find(key);
        if (it == states_.end()) {
            auto prev = previous_states_.find(key);
            std::shared_ptr<void> value;
            if (prev != previous_states_.end()) {
                value = std::move(prev->second);
                previous_states_.erase(prev);
            } else {
                value = std::make_shared<S>(init());
            }
            it = states_.emplace(std::move(key), std::move(value)).first;
        }
        return *static_cast<S*>(it->second.get());
    }

    // ---- masks and layers ----
    void push_content_mask(Bounds bounds, Corners<Pixels> radii = {});
    void pop_content_mask();
    Bounds content_mask() const { return masks_.back(); }
    // Paints what follows, until pop_opacity, as one layer blended at `opacity`; `bounds` is the
    // most the layer covers.
    void push_opacity(float opacity, Bounds bounds);
    void pop_opacity();

    // ---- hitboxes, hover, cursor ----
    Hitbox insert_hitbox(Bounds bounds, HitboxBehavior behavior = HitboxBehavior::normal);
    // Whether the mouse is over the hitbox and nothing above it blocks it (as of this frame's
    // prepaint, or the last mouse move).
    bool is_hovered(const Hitbox& hitbox) const;
    // Whether the element with this global id was under the mouse when the button went down,
    // and the button is still down.
    bool is_pressed(const GlobalElementId& id) const;
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
    std::optional<CursorStyle> cursor_style() const { return cursor_; }
    // Group hitboxes, pushed by a container while its descendants prepaint and paint.
    void push_group_hitbox(const SharedString& group, const Hitbox& hitbox);
    void pop_group_hitbox(const SharedString& group);
    std::optional<Hitbox> group_hitbox(const SharedString& group) const;
    Point mouse_position() const { return mouse_; }
    bool mouse_pressed() const { return mouse_down_; }
    // Whether the hitbox was hovered before the mouse move being dispatched.
    bool was_hovered(const Hitbox& hitbox) const;
    // Whether the mouse button went down over the hitbox and is still down.
    bool is_active(const Hitbox& hitbox) const;
    // Marks a region of a client-drawn title bar for the platform's hit test.
    void insert_window_control_area(WindowControlArea area, const Hitbox& hitbox);
    std::optional<WindowControlArea> window_control_area_at(Point position) const;
    // Simple mouse input (left button, no modifiers), for tests and tools.
    void handle_mouse_move(Point position);
    void handle_mouse_down(Point position);
    void handle_mouse_up(Point position);

    // ---- pointer listeners: registered while painting, they last until the next frame ----
    void on_mouse_down(MouseListener<MouseDownEvent> listener);
    void on_mouse_up(MouseListener<MouseUpEvent> listener);
    void on_mouse_move(MouseListener<MouseMoveEvent> listener);
    void on_scroll_wheel(MouseListener<ScrollWheelEvent> listener);
    void on_pinch(MouseListener<PinchEvent> listener);
    // Ends the dispatch of the current event after the running listener.
    void stop_propagation();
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
    // Called after the frame in which focus entered (left) the element tracking `handle`, or
    // became (stopped being) `handle` itself.
    Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> cb);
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
    // The key contexts from the root to the focused element, as of the last frame.
    std::vector<SharedString> context_stack() const;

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
    // view, shown below the mouse until the element is no longer hovered.
    void request_tooltip(const GlobalElementId& key, std::function<AnyView(Window&, App&)> build);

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

    // ---- painting (in window coordinates) ----
    void paint_quad(QuadPrimitive quad);
    void fill(Bounds bounds, Hsla color) { paint_quad(QuadPrimitive{bounds, {}, color, {}, {}}); }
    void paint_shadows(Bounds bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows);
    void paint_path(Path path, Hsla color);
    void paint_stroke(Path path, Hsla color, StrokeStyle stroke);
    // `origin` is the top-left of the line box; the glyphs sit centred in `line_height`.
    void paint_shaped_line(const ShapedLine& line, Point origin, Pixels line_height);
    void paint_svg(SharedString path, Bounds bounds, Hsla color, float rotation_radians = 0);
    void paint_image(std::shared_ptr<const ImageData> image, Bounds bounds,
                     Corners<Pixels> radii = {});
    // Paints `draw` into an image cached under `key`; while the key and size stay the same,
    // later frames reuse the image and do not call `draw`.
    void paint_layer(std::uint64_t key, Bounds bounds, const std::function<void()>& draw);
    // Like paint_layer, but the image is painted on the background pool. `slot` names the layer
    // (one plot, say) and `key` its inputs: until the image for a new key is ready, the slot's
    // last image is shown, and the window draws again when the new one arrives. Only shapes and
    // images are painted in such a layer; text and icons belong above it.
    void paint_layer_async(std::uint64_t slot, std::uint64_t key, Bounds bounds,
                           const std::function<void()>& draw);
    // Paints `element` after the rest of the frame, above it; higher priorities paint later.
    void defer_draw(AnyElement element, Point offset, int priority);

    // ---- output ----
    FrameImage capture_frame(App& app);
    std::expected<void, UiError> save_png(const std::string& path, App& app);

  private:
    friend struct detail::WindowPlatform;
    friend struct detail::WindowInput;
    struct StateKey {
        GlobalElementId path;
        std::type_index type;
        friend bool operator==(const StateKey&, const StateKey&) = default;
    };
    struct StateKeyHash {
        std::size_t operator()(const StateKey& k) const {
            return k.path.hash() ^ (k.type.hash_code() * 31);
        }
    };
    struct Deferred {
        AnyElement element;
        Point offset;
        int priority;
        std::size_t order;
    };

    void begin_frame();
    void end_frame(App& app);
    std::optional<Bounds> changed_by(bool whole) const;
    void update_hover();
    void paint_overlays(App& app);
    void finish_input_frame(App& app);
    template <class E>
    void run_mouse_listeners(std::vector<MouseListener<E>>& listeners, const E& event);
    std::vector<std::uint64_t> hovered_at(Point position) const;
    void render_scene_into_image(App& app);

    App& app_;
    WindowHandle handle_;
    SharedString title_;
    Size viewport_;
    float scale_ = 1;
    Pixels rem_size_ = 16;
    Hsla background_;
    bool active_ = true;
    bool maximized_ = false;
    bool fullscreen_ = false;
    bool transparent_titlebar_ = false;
    bool movable_ = true;
    bool resizable_ = true;
    bool minimizable_ = true;
    std::optional<DisplayId> opened_on_;
    std::optional<Pixels> titlebar_height_;
    WindowDecorations decorations_ = WindowDecorations::server;
    Tiling tiling_;
    Pixels client_inset_ = 0;
    bool dirty_ = true;
    bool animation_frame_ = false;
    bool repaint_whole_next_ = true;
    std::vector<Bounds> animated_areas_;
    std::vector<Bounds> animated_before_;
    std::optional<Bounds> changed_area_;
    std::uint64_t frame_ = 0;
    AnyView root_;

    LayoutEngine layout_;
    std::vector<Point> offsets_;
    // Most elements refine nothing of the text style: their pushes count on the entry above
    // instead of copying it.
    struct TextStyleEntry {
        TextStyle style;
        std::uint32_t unchanged_pushes = 0;
    };
    std::vector<TextStyleEntry> text_styles_;
    GlobalElementId id_path_;
    std::unordered_map<StateKey, std::shared_ptr<void>, StateKeyHash> states_;
    std::unordered_map<StateKey, std::shared_ptr<void>, StateKeyHash> previous_states_;
    std::vector<Bounds> masks_;
    Scene scene_;
    Scene* target_scene_ = &scene_;
    struct OpenGroup {
        OpacityGroup group;
        Scene* outer;
    };
    std::vector<OpenGroup> groups_open_;
    std::vector<Deferred> deferred_;
    std::vector<Hitbox> hitboxes_;
    std::vector<std::uint64_t> hovered_;
    std::vector<std::uint64_t> hovered_before_;
    // Hitboxes under the point where the button went down, as of this frame.
    std::vector<std::uint64_t> pressed_hitboxes_;
    Point press_position_;
    std::unordered_set<std::uint64_t> layers_used_;
    std::map<SharedString, std::vector<Hitbox>> groups_;
    std::optional<CursorStyle> cursor_;
    std::uint64_t cursor_hitbox_ = 0;
    Point mouse_{-1e6f, -1e6f};  // nowhere until the first mouse event
    bool mouse_down_ = false;
    std::vector<GlobalElementId> pressed_;
    std::unique_ptr<detail::WindowInput> input_;
    std::unique_ptr<detail::WindowPlatform> platform_;
    std::vector<std::function<void(Window&, App&)>> close_handlers_;
    // Ends with the window, so results arriving later are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kui
